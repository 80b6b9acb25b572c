/*
 * Looks for Office lock files beside the queued documents and, when some exist, asks once whether
 * to go on. Queue entries are narrowed to a set of open path texts, which become sorted display
 * names; those feed both the log lines and the shortened listing inside the question. No state is
 * kept between calls, so the answer reflects only the moment of the check.
 */
#include "engine/open_documents.hpp"

#include <algorithm>
#include <system_error>

#include "engine/host_rules.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace tolvane::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kListed = 8;

// Examines the entry itself, not a link's target, so a dangling link still counts as present; a
// failed lookup counts as absent.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  const auto status = fs::symlink_status(p, ec);
  return !ec && fs::exists(status);
}

std::string final_name(const std::string& path_text) {
  return io::path_text(path_from_text(path_text).filename());
}

}  // namespace

bool archivo_bloqueado(const fs::path& src) {
  const std::string name = io::path_text(src.filename());
  if (name.empty()) return false;
  // Word drops the first two characters (code points, not bytes).
  std::size_t cut = 0;
  // For "informe.docx" cut ends at 2, giving "~$informe.docx" and "~$forme.docx" below; a
  // one-character name stops at its end.
  for (int k = 0; k < 2 && cut < name.size(); ++k) text::next_cp(name, cut);
  const fs::path folder = src.parent_path();
  for (const std::string& lock : {"~$" + name, "~$" + name.substr(cut)})
    if (entry_exists(folder / path_from_text(lock))) return true;
  return false;
}

std::set<std::string> open_files(const std::vector<std::string>& queue) {
  std::set<std::string> out;
  for (const auto& entry : queue)
    if (archivo_bloqueado(path_from_text(entry))) out.insert(entry);
  return out;
}

std::vector<std::string> open_file_names(const std::set<std::string>& bloqueados) {
  std::vector<std::string> names;
  for (const auto& entry : bloqueados) names.push_back(text::escape_controls(final_name(entry)));
  std::stable_sort(names.begin(), names.end());  // UTF-8 byte order is code point order
  return names;
}

std::string open_files_listing(const std::vector<std::string>& names) {
  std::string out;
  const std::size_t shown = std::min(names.size(), kListed);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i) out += '\n';
    out += "   • " + names[i];
  }
  // Ten names give eight bullets and "…y 2 más"; exactly eight give no extra line.
  if (names.size() > kListed)
    out += "\n   • …y " + std::to_string(names.size() - kListed) + " más";
  return out;
}

std::string open_file_line(std::string_view name) {
  return "⚠ " + std::string(name) + " está abierto en Office.";
}

std::string open_files_question(std::string_view listing) {
  return "Estos archivos están abiertos ahora mismo en Word o Excel:\n\n" + std::string(listing) +
         "\n\nLo que se convierta será la última versión guardada en disco, que puede no incluir "
         "los cambios que tienes en pantalla.\n\nCiérralos para exportar la versión más "
         "reciente.\n\n¿Continuar de todos modos?";
}

OfficeCheck confirmar_archivos_abiertos(const std::vector<std::string>& queue, Reporter& reporter) {
  OfficeCheck check;
  check.bloqueados = open_files(queue);
  // Returns with proceed still true, so nothing is logged or asked.
  if (check.bloqueados.empty()) return check;
  const auto names = open_file_names(check.bloqueados);
  // Logs every name, including those the question's listing cuts off.
  for (const auto& name : names) reporter.log(open_file_line(name));
  check.proceed = reporter.ask(kOpenFilesTitle, open_files_question(open_files_listing(names)));
  return check;
}

}  // namespace tolvane::engine
