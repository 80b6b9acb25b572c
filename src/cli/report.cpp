#include "cli/report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/failure.hpp"

namespace tolvane::cli {

namespace {

const char* kind_name(engine::FileOutcome::Kind kind) {
  switch (kind) {
    case engine::FileOutcome::Kind::converted:
      return "converted";
    case engine::FileOutcome::Kind::blank:
      return "blank";
    case engine::FileOutcome::Kind::failed:
      break;
  }
  return "failed";
}

std::string failure_text(int error, const std::string& what) {
  return engine::failure_message(
      std::make_exception_ptr(std::system_error(error, std::generic_category(), what)));
}

}  // namespace

std::string report_line(const engine::FileOutcome& o) {
  using nlohmann::json;
  const bool converted = o.kind == engine::FileOutcome::Kind::converted;
  const bool failed = o.kind == engine::FileOutcome::Kind::failed;
  json line = {
      {"source", o.source},
      {"outcome", kind_name(o.kind)},
      {"output", converted ? json(o.output) : json(nullptr)},
      {"bytes", o.bytes},
      {"warnings", o.warnings},
      // A failed file may have failed before any converter was chosen.
      {"converter", failed ? json(nullptr) : json(o.route.own ? "own" : "general")},
      {"fallback", o.route.fallback.empty() ? json(nullptr) : json(o.route.fallback)},
      {"seconds", o.seconds},
      {"error", failed ? json(o.error) : json(nullptr)},
  };
  // A file name need not be valid UTF-8; the line must still be valid JSON.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> ReportFile::open(const std::string& name) {
  name_ = name;
  if (name == "-") {
    // The report takes standard output to itself and the log moves to
    // standard error, so that a pipeline reads nothing but JSON lines.
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
      return failure_text(errno, "no se puede escribir el informe en la salida estándar");
    owned_ = true;
    remember_file();
    return std::nullopt;
  }
  const std::string what = "no se puede escribir el informe «" + name + "»";
  fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd_ < 0) {
    const int error = errno;
    // O_NOFOLLOW's refusal of a link reads as "too many levels of links",
    // which tells the user nothing.
    if (error == ELOOP) return what + ": es un enlace simbólico";
    return failure_text(error, what);
  }
  owned_ = true;
  remember_file();
  return std::nullopt;
}

void ReportFile::remember_file() {
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
}

bool ReportFile::is(const std::filesystem::path& path) const {
  struct stat st {};
  return ino_ != 0 && ::stat(path.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

ReportFile::~ReportFile() {
  if (owned_) ::close(fd_);
}

void ReportFile::write(const engine::FileOutcome& outcome) {
  if (fd_ < 0 || failure_) return;
  const std::string line = report_line(outcome) + '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = failure_text(n < 0 ? errno : EIO, "no se pudo escribir el informe «" + name_ + "»");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace tolvane::cli
