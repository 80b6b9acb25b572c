/*
 * Starts programs as leaders of their own process group, waits for them, ends the group and
 * measures what it uses. The number start_in_group hands out names both the process and its group,
 * so the later calls can reach the descendants through it. A memory bound sends the start through
 * fork and exec; otherwise posix_spawn does it. wait_then_end_group must come last, because it
 * reaps the process and the system may then give its number to another.
 */
#include "platform/process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cwchar>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include "platform/native_path.hpp"

namespace tolvane::platform {

namespace fs = std::filesystem;

#ifdef _WIN32

ProcessId current_process() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

bool process_gone(ProcessId process) {
  const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
  // An invalid parameter means that no process has this number; other refusals, such as denied
  // access, count as still running. An ended process can be opened while someone holds a handle to
  // it, hence the wait of 0 ms below.
  if (handle == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
  ::CloseHandle(handle);
  return ended;
}

std::vector<std::string> environment() {
  std::vector<std::string> out;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return out;
  // The block is a run of zero-terminated strings closed by an empty one, so each step skips the
  // text and its zero.
  for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
    const std::wstring_view entry(e);
    if (entry.starts_with(L'=')) continue;  // the drives' working folders
    const std::u8string text = fs::path(entry).u8string();
    out.emplace_back(text.begin(), text.end());
  }
  ::FreeEnvironmentStringsW(block);
  return out;
}

// LibreOffice and the other programs we start would run here in a job
// object (CreateProcessW into a job made to kill its processes when closed,
// TerminateJobObject for the group, WaitForSingleObject with the watch
// between waits).
#error "platform/process.cpp: starting a program in a job object on Windows is not written yet"

#else

ProcessId current_process() { return static_cast<ProcessId>(::getpid()); }

// Signal 0 only checks: EPERM means the process exists but belongs to another user, and one that
// has ended but was not waited for still counts as there.
bool process_gone(ProcessId process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

std::vector<std::string> environment() {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

namespace {

// The child's side of start_in_group when a memory bound is asked for, which
// posix_spawn cannot set: between fork and exec only calls that are safe in
// a child of a threaded process, everything else prepared before. An exec
// that fails sends its error through `report` (closed on exec).
[[noreturn]] void become_program(char* const* argv, char* const* envp, const char* output,
                                 const StartOptions& options, int report) {
  sigset_t none;
  sigemptyset(&none);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  // Ignored signals and the blocked mask would pass through exec to the new program, so both are
  // set back first.
  for (const int sig : {SIGPIPE, SIGINT, SIGTERM}) ::sigaction(sig, &plain, nullptr);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int err = 0;
  // From here on each step runs only while err is 0, so the first failure is the one reported.
  if ((options.own_session ? ::setsid() : ::setpgid(0, 0)) < 0) err = errno;
  const int in = err == 0 ? ::open("/dev/null", O_RDONLY) : -1;
  const int out = in >= 0 ? ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600) : -1;
  if (err == 0 && (in < 0 || out < 0)) err = errno;
  if (err == 0 && (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)) err = errno;
  if (err == 0) {
    // Soft and hard limit are equal, so an unprivileged program cannot raise its bound again.
    const struct rlimit bound = {static_cast<rlim_t>(options.memory), static_cast<rlim_t>(options.memory)};
    if (::setrlimit(RLIMIT_AS, &bound) < 0) err = errno;
  }
  if (err == 0) {
    ::execve(argv[0], argv, envp);
    err = errno;
  }
  while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

int start_forked(char* const* argv, char* const* envp, const fs::path& output, const StartOptions& options,
                 ProcessId& process) {
  int report[2];
  // O_CLOEXEC makes a successful exec close the child's write end: the read below then gets 0
  // bytes, while a failure brings the error number.
  if (::pipe2(report, O_CLOEXEC) < 0) return errno;
  // Made before the fork, because allocating in the child could hang on a lock that another thread
  // held.
  const std::string out = native_path(output);
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return err;
  }
  if (pid == 0) become_program(argv, envp, out.c_str(), options, report[1]);
  ::close(report[1]);
  int err = 0;
  ssize_t n = 0;
  // The parent's own write end is closed by now, or this read would never see the end of the pipe.
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    // The failed child is reaped here, since the caller gets no process number to wait for.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return err != 0 ? err : ENOEXEC;
  }
  process = static_cast<ProcessId>(pid);
  return 0;
}

}  // namespace

int start_in_group(const std::vector<std::string>& args, const fs::path& output,
                   const std::vector<std::string>& environment, ProcessId& process, const StartOptions& options) {
  // The pointers lead into args and env, so neither may change before the start. args needs at
  // least one entry: argv[0] is run as a path, with no search through PATH.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = environment;
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (options.memory > 0) return start_forked(argv.data(), envp.data(), output, options, process);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  struct Cleanup {
    posix_spawn_file_actions_t* a;
    posix_spawnattr_t* t;
    ~Cleanup() {
      posix_spawn_file_actions_destroy(a);
      posix_spawnattr_destroy(t);
    }
  } cleanup{&actions, &attr};
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, native_path(output).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Actions run in the order added: descriptor 1 must already be the output file when 2 is copied
  // from it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_session) {
    // A new session leads a new group of the same number.
    flags |= POSIX_SPAWN_SETSID;
  } else {
    // Group 0 means a new group with the child's own number.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = 0;
  if (const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data()); rc != 0) return rc;
  process = static_cast<ProcessId>(pid);
  return 0;
}

ProcessEnd wait_then_end_group(ProcessId process, const std::function<bool()>& stop) {
  const pid_t pid = static_cast<pid_t>(process);
  ProcessEnd end;
  // Pauses of 2, 4, 8, 16, 32 and then 50 ms notice the end of a short run quickly without polling
  // a long one too often.
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the ended process unreaped, which keeps its number taken until the group has
    // been killed. With WNOHANG, an rc of 0 and a si_pid of 0 mean that nothing has ended yet.
    const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid) break;
    if (rc != 0 && errno != EINTR) break;
    if (stop()) {
      end.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // After a death by signal exit_code is 0 too, so signalled has to be looked at first.
  end.signalled = WIFSIGNALED(status);
  end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  return end;
}

// The number must come from a start that has not been waited for yet; 0 would hit the caller's own
// group.
void kill_group(ProcessId process) noexcept { ::kill(-static_cast<pid_t>(process), SIGKILL); }

std::chrono::nanoseconds group_cpu_time(ProcessId process) { return group_usage(process).cpu; }

GroupUsage group_usage(ProcessId process) {
  // /proc/<pid>/stat: "pid (name) state ppid pgrp session tty tpgid flags
  // minflt cminflt majflt cmajflt utime stime cutime cstime priority nice
  // num_threads itrealvalue starttime vsize ...", the name being anything
  // up to the last ')'.
  static const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) return {};
  unsigned long long ticks = 0;
  std::uint64_t largest = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int fd = ::open((it->path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) continue;
    const std::string_view stat(buf, static_cast<std::size_t>(n));
    const std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string_view::npos) continue;
    // Fields from the state on, counted from 0: state, ppid, pgrp, ...,
    // utime (11), stime, cutime, cstime (14), ..., vsize (20).
    unsigned long long fields[21] = {};
    // In "7 (a b) S 1 7" the last ')' is at 6 and the state at 8. A minus sign stops the digit
    // loop, so a tpgid of -1 is read as 0.
    std::size_t field = 0, pos = close_paren + 2;
    while (field < 21 && pos < stat.size()) {
      const std::size_t end = std::min(stat.find(' ', pos), stat.size());
      if (field > 0) {
        unsigned long long v = 0;
        for (std::size_t i = pos; i < end && stat[i] >= '0' && stat[i] <= '9'; ++i) v = v * 10 + (stat[i] - '0');
        fields[field] = v;
      }
      ++field;
      pos = end + 1;
    }
    // 15 fields are needed to reach cstime; fields[2] is the process group.
    if (field < 15 || fields[2] != static_cast<unsigned long long>(process)) continue;
    // cutime and cstime hold the time of children already waited for, so helpers that have ended
    // still count while their parent lives.
    ticks += fields[11] + fields[12] + fields[13] + fields[14];
    largest = std::max<std::uint64_t>(largest, fields[20]);
  }
  // Multiplying first keeps the fractions of a second: 250 ticks at 100 per second give
  // 2,500,000,000 ns.
  return {std::chrono::nanoseconds(ticks * 1'000'000'000ULL / static_cast<unsigned long long>(ticks_per_second)),
          largest};
}

#endif

}  // namespace tolvane::platform
