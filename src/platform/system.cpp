#include "platform/system.hpp"

#include <cstdlib>
#include <memory>
#include <thread>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <cstdio>
#else
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#endif

namespace tolvane::platform {

std::string readable_name(const char* mangled) {
#if defined(__GNUG__)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  if (status == 0 && demangled) return demangled.get();
#endif
  return mangled;
}

#ifdef _WIN32

namespace {
void (*interrupt_handler)() = nullptr;

BOOL WINAPI on_console_event(DWORD) {
  // The console runs this on a thread of its own, as the other systems'
  // waiting thread does.
  if (interrupt_handler != nullptr) interrupt_handler();
  return TRUE;
}
}  // namespace

void take_interrupts(void (*handler)()) {
  interrupt_handler = handler;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::size_t usable_cores() { return ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS); }

void take_broken_pipes() {}  // a write to a closed pipe already fails there

bool errors_to_terminal() { return ::_isatty(_fileno(stderr)) != 0; }

std::size_t terminal_width() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<std::size_t>(columns);
  }
  return 80;
}

void keep_freed_memory() {}
void give_back_freed_memory() {}

std::string call_trace() {
  void* frames[64];
  const USHORT count = ::CaptureStackBackTrace(0, 64, frames, nullptr);
  std::string out;
  char line[32];
  for (USHORT i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "  %p\n", frames[i]);
    out += line;
  }
  return out;
}

void set_environment(const char* name, const std::string& value) { ::_putenv_s(name, value.c_str()); }

#else

void take_interrupts(void (*handler)()) {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, handler] {
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    handler();
  }).detach();
}

void take_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

std::size_t usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
  return 0;
}

bool errors_to_terminal() { return isatty(STDERR_FILENO) == 1; }

std::size_t terminal_width() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// A PDF conversion allocates and frees a page's worth of memory for every
// page. By default glibc hands memory freed at the top of the heap back to
// the system as soon as 128 KB are free, and the next page faults it in
// again, which on long documents costs as much as the conversion itself.
void keep_freed_memory() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

void give_back_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

namespace {

constexpr int kMaxFrames = 64;

// "binary(mangled+0x1f) [0x...]" with the name demangled where it can be.
std::string readable_frame(const char* frame) {
  std::string line = frame;
  const auto open = line.find('(');
  const auto plus = line.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  const std::string name = readable_name(mangled.c_str());
  if (name == mangled) return line;
  return line.substr(0, open + 1) + name + line.substr(plus);
}

}  // namespace

std::string call_trace() {
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += "  ";
    out += symbols ? readable_frame(symbols.get()[i]) : "?";
    out += '\n';
  }
  return out;
}

void set_environment(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

#endif

}  // namespace tolvane::platform
