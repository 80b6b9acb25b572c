// Documents open in Word or Excel right now. Converting one reads its last
// saved copy, which may lack what the user sees on screen, so the whole
// batch is checked once before the run and the user decides once.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reporter.hpp"

namespace tolvane::engine {

// True when a lock file of Word or Excel lies beside the source: "~$" and
// the full name (Excel), or "~$" and the name without its first two
// characters (Word, for long names). A file-system error counts as not open.
bool archivo_bloqueado(const std::filesystem::path& src);

// The queue entries that archivo_bloqueado finds open.
std::set<std::string> open_files(const std::vector<std::string>& queue);

// The final names of those entries, sorted by code point (a name met in two
// folders comes twice), each on one line (text::escape_controls).
std::vector<std::string> open_file_names(const std::set<std::string>& bloqueados);

// "   • name" lines for the first eight names, then "   • …y N más" for the
// rest, joined by line breaks.
std::string open_files_listing(const std::vector<std::string>& names);

// The log line for one open file.
std::string open_file_line(std::string_view name);

inline constexpr std::string_view kOpenFilesTitle = "Hay archivos abiertos en Office";

// The text of the yes/no question around a listing.
std::string open_files_question(std::string_view listing);

// The check as a whole: finds the open entries, logs one line per name and
// asks once. `proceed` is true when nothing is open or the user said yes.
struct OfficeCheck {
  std::set<std::string> bloqueados;
  bool proceed = true;
};
OfficeCheck confirmar_archivos_abiertos(const std::vector<std::string>& queue, Reporter& reporter);

}  // namespace tolvane::engine
