#include "general/office.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "text/files.hpp"
#include "text/unicode.hpp"

extern char** environ;

namespace tolvane::general {

namespace fs = std::filesystem;

namespace {

bool is_program(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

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

// How the child ended.
struct Ending {
  bool timed_out = false;
  int status = 0;  // as waitpid gives it
};

// Runs the argument vector in a process group of its own, with no input
// and its output in `log`, and waits at most `limit`. Past the limit the
// whole group is killed (LibreOffice's launcher starts the real program as
// a child). Once the leader has ended the group is killed as well, before
// the leader is reaped, so that nothing it started lingers and its number
// cannot yet have been given to another process.
Ending run(const std::vector<std::string>& args, const fs::path& log, std::chrono::milliseconds limit) {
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
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ); rc != 0)
    throw std::runtime_error("no se pudo ejecutar LibreOffice (" + std::system_category().message(rc) + ")");

  Ending ending;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    siginfo_t info{};
    const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid) break;
    if (rc != 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ending.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &ending.status, 0) < 0 && errno == EINTR) {
  }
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

}  // namespace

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

namespace {

// Runs LibreOffice headless on a fresh profile inside `dir`, with `extra`
// after the common arguments; a run that passes the limit or dies from a
// signal is a failure, described as what it was doing (`doing`).
Ending run_office(const fs::path& office, const fs::path& dir, std::vector<std::string> extra,
                  std::chrono::milliseconds limit, const std::string& doing) {
  fs::create_directories(dir / "perfil" / "user");
  text::write_file(dir / "perfil" / "user" / "registrymodifications.xcu", kProfileSettings);
  std::vector<std::string> args = {office.string(), "-env:UserInstallation=" + file_uri(dir / "perfil"),
                                   "--headless",    "--invisible",
                                   "--nologo",      "--norestore",
                                   "--nolockcheck", "--nodefault"};
  args.insert(args.end(), extra.begin(), extra.end());
  const Ending ending = run(args, dir / "registro.txt", limit);
  if (ending.timed_out)
    throw std::runtime_error("LibreOffice no terminó de " + doing + " en " +
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                             " s y se detuvo");
  if (WIFSIGNALED(ending.status))
    throw std::runtime_error("LibreOffice se cerró de forma inesperada al " + doing + " (señal " +
                             std::to_string(WTERMSIG(ending.status)) + ")");
  return ending;
}

}  // namespace

void office_start_only(const fs::path& office, std::chrono::milliseconds limit) {
  const OfficeConversion::Folder folder;
  run_office(office, folder.path, {"--terminate_after_init"}, limit, "arrancar");
}

OfficeConversion::Folder::Folder() {
  std::string tmpl = (fs::temp_directory_path() / "tolvane-office-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr)
    throw std::runtime_error("no se pudo crear una carpeta temporal para LibreOffice (" +
                             std::system_category().message(errno) + ")");
  path = tmpl;
}

OfficeConversion::Folder::~Folder() {
  std::error_code ec;
  fs::remove_all(path, ec);
}

OfficeConversion::OfficeConversion(const fs::path& office, const fs::path& source, std::string_view format,
                                   std::chrono::milliseconds limit) {
  const fs::path& dir = folder_.path;
  // LibreOffice works on a copy with a plain name: the user's folder gets
  // no lock file, and the output's name is known whatever the source's.
  std::string ext = source.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const fs::path input = dir / ("documento" + ext);
  fs::copy_file(source, input);
  fs::create_directories(dir / "salida");
  fs::create_directories(dir / "propio");
  const fs::path log = dir / "registro.txt";
  const std::string name = text::path_text(source.filename());
  const Ending ending =
      run_office(office, dir, {"--convert-to", std::string(format), "--outdir", (dir / "salida").string(), input.string()},
                 limit, "convertir «" + name + "»");
  output_ = dir / "salida" / ("documento." + std::string(format));
  std::error_code ec;
  if (!fs::is_regular_file(output_, ec) || fs::file_size(output_, ec) == 0) {
    std::string why = log_tail(log);
    throw std::runtime_error("LibreOffice no pudo convertir «" + name + "»" +
                             (WIFEXITED(ending.status) && WEXITSTATUS(ending.status) != 0
                                  ? " (código " + std::to_string(WEXITSTATUS(ending.status)) + ")"
                                  : std::string()) +
                             (why.empty() ? std::string() : ": " + why));
  }
}


}  // namespace tolvane::general
