#include "cli/report.hpp"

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
      {"outcome", o.skipped ? "skipped" : kind_name(o.kind)},
      {"output", converted ? json(o.output) : json(nullptr)},
      {"bytes", o.bytes},
      {"warnings", o.warnings},
      // A failed file may have failed before any converter was chosen.
      {"converter", failed || o.skipped ? json(nullptr) : json(o.route.own ? "own" : "general")},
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
    if (const int error = platform::take_standard_output(file_); error != 0)
      return failure_text(error, "no se puede escribir el informe en la salida estándar");
    remember_file();
    return std::nullopt;
  }
  const std::string what = "no se puede escribir el informe «" + name + "»";
  if (const int error = platform::open_to_overwrite(name, file_); error != 0) {
    // O_NOFOLLOW's refusal of a link reads as "too many levels of links",
    // which tells the user nothing.
    if (error == ELOOP) return what + ": es un enlace simbólico";
    if (error == EMLINK) return what + ": es un enlace duro a otro archivo, que se sobrescribiría";
    return failure_text(error, what);
  }
  remember_file();
  return std::nullopt;
}

void ReportFile::remember_file() {
  platform::FileInfo info;
  if (platform::info_of(file_, info) == 0 && info.kind == platform::FileKind::regular) info_ = info;
}

bool ReportFile::is(const std::filesystem::path& path) const {
  platform::FileInfo info;
  return info_.id != 0 && platform::info_of(path, info) && info.device == info_.device && info.id == info_.id;
}

ReportFile::~ReportFile() = default;

void ReportFile::write(const engine::FileOutcome& outcome) {
  if (!file_.is_open() || failure_) return;
  if (const int error = file_.write_all(report_line(outcome) + '\n'); error != 0)
    failure_ = failure_text(error, "no se pudo escribir el informe «" + name_ + "»");
}

}  // namespace tolvane::cli
