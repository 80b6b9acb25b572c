#include "general/services/libreoffice.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "general/services/libreoffice_process.hpp"
#include "general/services/stop.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "io/disk.hpp"
#include "io/library_errors.hpp"
#include "text/names.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace fs = std::filesystem;

namespace office_detail {

using platform::is_program;

// "file:///tmp/a%20b": the form LibreOffice takes for its profile folder.
std::string file_uri(const fs::path& p) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : p.string()) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

// The process groups of the LibreOffice processes running now, so that a
// program that ends in a hurry can take them with it. Plain atomics: they
// are read from a signal handler. Enough for a run's batch and one
// LibreOffice for each of the most files converted at once.
constexpr int kLiveSlots = 512;
std::atomic<platform::ProcessId> live_groups[kLiveSlots];

void remember_group(platform::ProcessId pid) {
  for (auto& slot : live_groups) {
    platform::ProcessId empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

void forget_group(platform::ProcessId pid) {
  for (auto& slot : live_groups) {
    platform::ProcessId mine = pid;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

// The process's environment with everything LibreOffice and the libraries
// it loads write of their own (temporary files, caches, settings such as
// ~/.cache/dconf) led into `dir`: its home is "casa", its temporary folder
// "tmp".
std::vector<std::string> office_environment(const fs::path& dir) {
  const fs::path home = dir / "casa";
  const std::pair<std::string_view, fs::path> own[] = {
      {"TMPDIR", dir / "tmp"},
      {"HOME", home},
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_CACHE_HOME", home / ".cache"},
      {"XDG_DATA_HOME", home / ".local" / "share"},
      {"XDG_STATE_HOME", home / ".local" / "state"},
      {"XDG_RUNTIME_DIR", dir / "tmp"},
  };
  std::vector<std::string> env;
  for (std::string& e : platform::environment()) {
    const std::string_view name = std::string_view(e).substr(0, e.find('='));
    if (std::none_of(std::begin(own), std::end(own), [&](const auto& o) { return o.first == name; }))
      env.push_back(std::move(e));
  }
  for (const auto& [name, path] : own) env.push_back(std::string(name) + "=" + path.string());
  return env;
}

// bubblewrap, where Debian installs it; never looked up in PATH, so that
// nothing put there stands in for it.
std::optional<fs::path> find_bwrap() {
  for (const char* p : {"/usr/bin/bwrap", "/usr/local/bin/bwrap"})
    if (is_program(p)) return fs::path(p);
  return std::nullopt;
}

// The start of a command line that runs the rest inside a sandbox: new
// namespaces of every kind (so no network at all, not even the loopback
// of this machine, and no other process to see), no capabilities even for
// root, and a root of its own that holds only the system's program
// folders, read-only (/usr, what the top-level links such as /lib name,
// the few files of /etc LibreOffice reads, the fonts' cache, and its own
// install when that is elsewhere), an empty /tmp in memory, and `dir`, the
// one place it may write, with `read_only` inside it to read only.
std::vector<std::string> sandbox_args(const fs::path& bwrap, const fs::path& office, const fs::path& dir,
                                      const std::vector<fs::path>& read_only) {
  std::vector<std::string> a = {bwrap.string(), "--unshare-all", "--die-with-parent", "--cap-drop", "ALL",
                                "--ro-bind",    "/usr",          "/usr"};
  std::error_code ec;
  for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
    const fs::file_status link = fs::symlink_status(top, ec);
    if (fs::is_symlink(link)) {
      a.insert(a.end(), {"--symlink", fs::read_symlink(top, ec).string(), top});
    } else if (fs::is_directory(link)) {
      a.insert(a.end(), {"--ro-bind", top, top});
    }
  }
  for (const char* system : {"/etc/libreoffice", "/etc/fonts", "/etc/ld.so.cache", "/etc/localtime", "/etc/papersize",
                             "/var/cache/fontconfig"})
    a.insert(a.end(), {"--ro-bind-try", system, system});
  a.insert(a.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
  // An install outside /usr (/opt/libreoffice7.6/program/soffice): its
  // whole folder.
  const fs::path real = fs::canonical(office, ec);
  if (!ec && !io::path_text(real).starts_with("/usr/")) {
    const std::string root = real.parent_path().parent_path().string();
    a.insert(a.end(), {"--ro-bind", root, root});
  }
  a.insert(a.end(), {"--bind", dir.string(), dir.string()});
  for (const fs::path& p : read_only) a.insert(a.end(), {"--ro-bind", p.string(), p.string()});
  a.insert(a.end(), {"--chdir", dir.string()});
  return a;
}

// Whether `office` is a LibreOffice install, the layout the sandbox is
// made for: its launcher beside soffice.bin (in /usr/lib/libreoffice/program
// or /opt/libreoffice7.6/program). A package that confines the program its
// own way (a snap, a flatpak) starts from elsewhere and runs as it is, and
// so does a stand-in.
bool is_libreoffice(const fs::path& office) {
  std::error_code ec;
  const fs::path real = fs::canonical(office, ec);
  return !ec && fs::is_regular_file(real.parent_path() / "soffice.bin", ec);
}

// Runs a program that does nothing in the sandbox: whether bubblewrap works
// here (it needs namespaces that a container or the system may withhold).
bool try_sandbox(const fs::path& bwrap) {
  try {
    const io::PrivateFolder folder("office");
    const fs::path dir = folder.path();
    fs::path nothing = "/usr/bin/true";
    if (!is_program(nothing)) nothing = "/bin/true";
    std::vector<std::string> args = sandbox_args(bwrap, nothing, dir, {});
    args.push_back(nothing.string());
    platform::ProcessId pid = 0;
    if (platform::start_in_group(args, dir / "registro.txt", office_environment(dir), pid, {true, 0}) != 0)
      return false;
    WorkLimit work(pid, std::chrono::seconds(10));
    const Ending ending = platform::wait_then_end_group(pid, [&] { return work.passed(); });
    return !ending.timed_out && !ending.signalled && ending.exit_code == 0;
  } catch (const std::exception&) {
    return false;
  }
}

// Starts the argument vector in a session and process group of its own,
// with no input, its output in the private folder's "registro.txt", its
// own files in the folder (see office_environment), its memory bounded, and
// inside the sandbox where there is one.
platform::ProcessId spawn(const std::vector<std::string>& args, const fs::path& dir,
                          const std::vector<fs::path>& read_only) {
  const fs::path log = dir / "registro.txt";
  std::error_code ec;
  for (const char* sub : {"tmp", "casa"}) fs::create_directories(dir / sub, ec);
  std::vector<std::string> command;
  if (is_libreoffice(args.front()) && office_sandboxed())
    command = sandbox_args(*find_bwrap(), args.front(), dir, read_only);
  command.insert(command.end(), args.begin(), args.end());
  platform::ProcessId pid = 0;
  const platform::StartOptions options{true, kOfficeMemory};
  if (const int rc = platform::start_in_group(command, log, office_environment(dir), pid, options); rc != 0)
    throw std::runtime_error("no se pudo ejecutar LibreOffice (" + io::describe_system_error(rc) + ")");
  remember_group(pid);
  return pid;
}

// Waits for the process started by spawn, asking `stop` between looks
// whether to give up on it; then its whole group goes (LibreOffice's
// launcher starts the real program as a child).
Ending wait_for(platform::ProcessId pid, const std::function<bool()>& stop) {
  const Ending ending = platform::wait_then_end_group(pid, stop);
  forget_group(pid);
  return ending;
}

// How a run of LibreOffice ended, and whether it came near its memory
// bound on the way.
struct OfficeRun {
  Ending ending;
  bool near_memory_bound = false;
};

// Runs the argument vector and waits until it ends or passes `limit`. A
// stop asked for meanwhile ends the process at once and fails the
// conversion with Stopped; one asked for before never starts it.
OfficeRun run(const std::vector<std::string>& args, const fs::path& dir, const std::vector<fs::path>& read_only,
              std::chrono::milliseconds limit) {
  throw_if_stopped();
  const platform::ProcessId pid = spawn(args, dir, read_only);
  WorkLimit work(pid, limit);
  const Ending ending = wait_for(pid, [&] { return stop_requested() || work.passed(); });
  throw_if_stopped();
  return {ending, work.neared_memory_bound()};
}

// The last lines LibreOffice wrote, for a failure's message.
std::string log_tail(const fs::path& log) {
  std::string text;
  try {
    text = text::repair_utf8(io::read_file(log));
  } catch (const std::exception&) {
    return {};
  }
  text = std::string(text::trim(text));
  if (text.size() > 300) text = "…" + text.substr(text.size() - 300);
  return text;
}

// The settings a fresh profile starts from. A profile that has never
// recorded a LibreOffice version makes every start run LibreOffice's
// graphics self-tests, which cost several times the conversion itself; a
// recorded version above any real one skips them for good. Java, which
// no import filter here needs, stays off. What a document names outside
// itself stays out: pictures and other content linked from elsewhere are
// blocked, and links are never updated on load (Writer counts "never" as 0,
// Calc as 1). Inside the sandbox there is nothing to reach anyway; where
// there is no sandbox these are all that holds LibreOffice back.
constexpr std::string_view kProfileSettings =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>99.9</value></prop></item>
<item oor:path="/org.openoffice.Office.Java/VirtualMachine"><prop oor:name="Enable" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>
</oor:items>
)";

}  // namespace office_detail

using namespace office_detail;

OfficeLookup OfficeLookup::from_environment() {
  OfficeLookup lookup;
  if (const char* p = std::getenv("PATH")) lookup.path = p;
  lookup.places = {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice",
                   "/usr/local/bin/soffice", "/snap/bin/libreoffice",
                   "/Applications/LibreOffice.app/Contents/MacOS/soffice"};
  // Installs from the project's own packages go to /opt/libreofficeX.Y.
  std::error_code ec;
  for (fs::directory_iterator it("/opt", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("libreoffice"))
      lookup.places.push_back(it->path() / "program" / "soffice");
  return lookup;
}

std::optional<fs::path> find_office(const OfficeLookup& lookup) {
  for (std::size_t start = 0; start <= lookup.path.size();) {
    std::size_t end = lookup.path.find(':', start);
    if (end == std::string::npos) end = lookup.path.size();
    const std::string dir = lookup.path.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir.front() != '/') continue;  // only absolute folders
    for (const char* name : {"soffice", "libreoffice"})
      if (is_program(fs::path(dir) / name)) return fs::path(dir) / name;
  }
  for (const auto& p : lookup.places)
    if (is_program(p)) return p;
  return std::nullopt;
}

std::string office_missing_message(std::string_view extension, std::string_view component) {
  return "para convertir archivos " + std::string(extension) +
         " hace falta LibreOffice, que no está instalado: instálelo desde https://www.libreoffice.org/download/ "
         "o, en Debian o Ubuntu, con «sudo apt install " +
         std::string(component) + "», y vuelva a convertir el archivo";
}

namespace office_detail {

// The common start of every LibreOffice command line: headless, on the
// private profile inside `dir` (seeded on first use).
std::vector<std::string> office_args(const fs::path& office, const fs::path& dir) {
  const fs::path settings = dir / "perfil" / "user" / "registrymodifications.xcu";
  std::error_code ec;
  if (!fs::exists(settings, ec)) {
    fs::create_directories(settings.parent_path());
    io::write_file(settings, kProfileSettings);
  }
  return {office.string(), "-env:UserInstallation=" + file_uri(dir / "perfil"),
          "--headless",    "--invisible",
          "--nologo",      "--norestore",
          "--nolockcheck", "--nodefault"};
}

WorkLimit::WorkLimit(platform::ProcessId pid, std::chrono::milliseconds limit) : pid_(pid), limit_(limit) {
  restart();
}

void WorkLimit::restart() {
  const platform::GroupUsage usage = platform::group_usage(pid_);
  largest_ = std::max(largest_, usage.largest_address_space);
  work_at_start_ = usage.cpu;
  started_ = Clock::now();
  next_look_ = started_;
}

bool WorkLimit::passed() {
  const Clock::time_point now = Clock::now();
  if (now - started_ >= limit_ * kWallBackstop) return true;
  // The work can grow no faster than the clock times the cores, and reading
  // it costs a walk of the process table: looks are a quarter of a second
  // apart at most, or sooner when the limit is shorter.
  if (now < next_look_) return false;
  next_look_ = now + std::min<Clock::duration>(std::chrono::milliseconds(250), limit_ / 8);
  const platform::GroupUsage usage = platform::group_usage(pid_);
  largest_ = std::max(largest_, usage.largest_address_space);
  return usage.cpu - work_at_start_ >= limit_;
}

std::string hung_message(std::chrono::milliseconds limit, const std::string& doing) {
  return "LibreOffice no terminó de " + doing + " en " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s y se detuvo";
}

// LibreOffice's launcher is a shell script: a crash of the program it
// starts comes back as an exit code above 128 rather than as a signal.
bool abnormal_end(const Ending& ending) { return ending.signalled || ending.exit_code > 128; }

std::string crash_message(const std::string& doing) {
  return "LibreOffice terminó de forma anormal al " + doing +
         " (quizá por pasar su límite de memoria, " + kOfficeMemoryText + " por archivo)";
}

std::string memory_message(const std::string& doing) {
  return "LibreOffice necesitó más memoria de la que tiene permitida (" + std::string(kOfficeMemoryText) +
         " por archivo) al " + doing + " y no terminó";
}

// Throws `message`, with what LibreOffice wrote (in English, often a crash's
// backtrace) nested inside it: kept out of the log, but part of the
// failure's description for whoever investigates it.
[[noreturn]] void fail_with_log(const std::string& message, const fs::path& log) {
  const std::string said = log_tail(log);
  if (said.empty()) throw std::runtime_error(message);
  try {
    throw std::runtime_error("LibreOffice escribió: " + said);
  } catch (...) {
    std::throw_with_nested(std::runtime_error(message));
  }
}

// Runs LibreOffice headless on the private profile inside `dir`, with
// `extra` after the common arguments; a run that passes the limit or dies
// from a signal is a failure, described as what it was doing (`doing`).
OfficeRun run_office(const fs::path& office, const fs::path& dir, const std::vector<std::string>& extra,
                     const std::vector<fs::path>& read_only, std::chrono::milliseconds limit,
                     const std::string& doing) {
  std::vector<std::string> args = office_args(office, dir);
  args.insert(args.end(), extra.begin(), extra.end());
  const OfficeRun done = run(args, dir, read_only, limit);
  if (done.ending.timed_out) throw std::runtime_error(hung_message(limit, doing));
  if (abnormal_end(done.ending))
    fail_with_log(done.near_memory_bound ? memory_message(doing) : crash_message(doing), dir / "registro.txt");
  return done;
}

// Whether a converted file (a ZIP package) was written to its end: its
// last 64 KB hold the record that closes every ZIP file.
bool whole_package(const fs::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  const std::streamoff tail = std::min<std::streamoff>(size, 65557);
  std::string bytes(static_cast<std::size_t>(tail), '\0');
  in.seekg(size - tail);
  if (!in.read(bytes.data(), tail)) return false;
  return bytes.rfind(std::string_view("PK\x05\x06", 4)) != std::string::npos;
}

}  // namespace office_detail

void office_start_only(const fs::path& office, std::chrono::milliseconds limit) {
  const OfficeConversion::Folder folder;
  run_office(office, folder.path, {"--terminate_after_init"}, {}, limit, "arrancar");
}

OfficeConversion::OfficeConversion(const fs::path& office, const fs::path& source, std::string_view format,
                                   std::chrono::milliseconds limit) {
  const fs::path& dir = folder_.path;
  // LibreOffice works on a copy with a plain name: the user's folder gets
  // no lock file, and the output's name is known whatever the source's.
  const fs::path input = dir / ("documento" + text::lower_extension(io::path_text(source.filename())));
  io::copy_file(source, input, fs::temp_directory_path());
  fs::create_directories(dir / "salida");
  fs::create_directories(dir / "propio");
  const fs::path log = dir / "registro.txt";
  const std::string name = io::path_text(source.filename());
  const std::string doing = "convertir «" + name + "»";
  const OfficeRun done = run_office(
      office, dir, {"--convert-to", std::string(format), "--outdir", (dir / "salida").string(), input.string()},
      {input}, limit, doing);
  output_ = dir / "salida" / ("documento." + std::string(format));
  std::error_code ec;
  if (!fs::is_regular_file(output_, ec) || fs::file_size(output_, ec) == 0)
    fail_with_log(done.near_memory_bound ? memory_message(doing) : "LibreOffice no pudo convertir «" + name + "»",
                  log);
}

OfficeConversion::OfficeConversion(const fs::path& converted, std::string_view format) {
  const fs::path& dir = folder_.path;
  fs::create_directories(dir / "salida");
  fs::create_directories(dir / "propio");
  output_ = dir / "salida" / ("documento." + std::string(format));
  std::error_code ec;
  fs::rename(converted, output_, ec);
  if (ec) {
    fs::copy_file(converted, output_);
    fs::remove(converted, ec);
  }
}

bool office_sandboxed() {
  static const bool usable = [] {
    const auto bwrap = find_bwrap();
    return bwrap && try_sandbox(*bwrap);
  }();
  return usable;
}

std::optional<std::string> office_sandbox_notice() {
  static std::atomic<bool> told{false};
  if (office_sandboxed() || told.exchange(true)) return std::nullopt;
  const std::string unconfined =
      "LibreOffice funciona sin aislar, con solo los ajustes de su perfil que bloquean enlaces e imágenes externas";
  if (find_bwrap()) return "   ⚠ bubblewrap no puede aislar LibreOffice en este sistema: " + unconfined;
  return "   ⚠ bubblewrap no está instalado: " + unconfined +
         " (instálelo en Debian o Ubuntu con «sudo apt install bubblewrap»)";
}

void kill_office_processes() noexcept {
  for (auto& slot : live_groups)
    if (const platform::ProcessId pid = slot.load(); pid > 0) platform::kill_group(pid);
}

bool wait_office_processes_gone(std::chrono::milliseconds limit) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool any = false;
    for (auto& slot : live_groups) any = any || slot.load() > 0;
    if (!any) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tolvane::general
