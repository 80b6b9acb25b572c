#include "general/services/office.hpp"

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

#include "general/services/office_process.hpp"
#include "general/services/stop.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "text/files.hpp"
#include "text/library_errors.hpp"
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

// The process's environment with TMPDIR leading into `tmp`.
std::vector<std::string> environment_with_tmpdir(const fs::path& tmp) {
  std::vector<std::string> env;
  for (std::string& e : platform::environment())
    if (std::string_view(e).substr(0, 7) != "TMPDIR=") env.push_back(std::move(e));
  env.push_back("TMPDIR=" + tmp.string());
  return env;
}

// Starts the argument vector in a process group of its own, with no input,
// its output in the private folder's "registro.txt" and its temporary files
// in the folder's "tmp", which goes with the folder.
platform::ProcessId spawn(const std::vector<std::string>& args, const fs::path& dir) {
  const fs::path log = dir / "registro.txt";
  const fs::path tmp = dir / "tmp";
  std::error_code ec;
  fs::create_directories(tmp, ec);
  const std::vector<std::string> env = environment_with_tmpdir(ec ? fs::temp_directory_path(ec) : tmp);
  platform::ProcessId pid = 0;
  if (const int rc = platform::start_in_group(args, log, env, pid); rc != 0)
    throw std::runtime_error("no se pudo ejecutar LibreOffice (" + text::describe_system_error(rc) + ")");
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

// Runs the argument vector and waits until it ends or passes `limit`. A
// stop asked for meanwhile ends the process at once and fails the
// conversion with Stopped; one asked for before never starts it.
Ending run(const std::vector<std::string>& args, const fs::path& dir, std::chrono::milliseconds limit) {
  throw_if_stopped();
  const platform::ProcessId pid = spawn(args, dir);
  WorkLimit work(pid, limit);
  const Ending ending = wait_for(pid, [&] { return stop_requested() || work.passed(); });
  throw_if_stopped();
  return ending;
}

// The last lines LibreOffice wrote, for a failure's message.
std::string log_tail(const fs::path& log) {
  std::string text;
  try {
    text = text::repair_utf8(text::read_file(log));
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
// no import filter here needs, stays off.
constexpr std::string_view kProfileSettings =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>99.9</value></prop></item>
<item oor:path="/org.openoffice.Office.Java/VirtualMachine"><prop oor:name="Enable" oor:op="fuse"><value>false</value></prop></item>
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
    text::write_file(settings, kProfileSettings);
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
  work_at_start_ = platform::group_cpu_time(pid_);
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
  return platform::group_cpu_time(pid_) - work_at_start_ >= limit_;
}

std::string hung_message(std::chrono::milliseconds limit, const std::string& doing) {
  return "LibreOffice no terminó de " + doing + " en " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s y se detuvo";
}

// LibreOffice's launcher is a shell script: a crash of the program it
// starts comes back as an exit code above 128 rather than as a signal.
bool abnormal_end(const Ending& ending) { return ending.signalled || ending.exit_code > 128; }

std::string crash_message(const std::string& doing) {
  return "LibreOffice terminó de forma anormal al " + doing;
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
Ending run_office(const fs::path& office, const fs::path& dir, const std::vector<std::string>& extra,
                  std::chrono::milliseconds limit, const std::string& doing) {
  std::vector<std::string> args = office_args(office, dir);
  args.insert(args.end(), extra.begin(), extra.end());
  const Ending ending = run(args, dir, limit);
  if (ending.timed_out) throw std::runtime_error(hung_message(limit, doing));
  if (abnormal_end(ending)) fail_with_log(crash_message(doing), dir / "registro.txt");
  return ending;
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
  run_office(office, folder.path, {"--terminate_after_init"}, limit, "arrancar");
}

OfficeConversion::OfficeConversion(const fs::path& office, const fs::path& source, std::string_view format,
                                   std::chrono::milliseconds limit) {
  const fs::path& dir = folder_.path;
  // LibreOffice works on a copy with a plain name: the user's folder gets
  // no lock file, and the output's name is known whatever the source's.
  const fs::path input = dir / ("documento" + text::lower_extension(text::path_text(source.filename())));
  text::copy_file(source, input, fs::temp_directory_path());
  fs::create_directories(dir / "salida");
  fs::create_directories(dir / "propio");
  const fs::path log = dir / "registro.txt";
  const std::string name = text::path_text(source.filename());
  run_office(office, dir, {"--convert-to", std::string(format), "--outdir", (dir / "salida").string(), input.string()},
             limit, "convertir «" + name + "»");
  output_ = dir / "salida" / ("documento." + std::string(format));
  std::error_code ec;
  if (!fs::is_regular_file(output_, ec) || fs::file_size(output_, ec) == 0)
    fail_with_log("LibreOffice no pudo convertir «" + name + "»", log);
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
