// The general converter's one table from extension to reader.
#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "general/converter.hpp"
#include "general/readers.hpp"
#include "text/files.hpp"
#include "text/names.hpp"

namespace tolvane::general {

namespace {

// One row of the table: convert calls read when the file's extension equals this one.
struct ReaderEntry {
  std::string_view extension;  // lower case, with the dot
  Reader read;
};

// Both convert and readable_extensions go through this table, so a row added here is enough for a
// format to be read and to be listed.
constexpr ReaderEntry kReaders[] = {
    {".txt", read_text},
};

}  // namespace

std::string GeneralConverter::convert(const std::filesystem::path& path, bool keep_images) {
  // Lowering the case lets NOTES.TXT find the row .txt; the comparison below is exact, dot
  // included.
  const std::string ext = text::lower_extension(text::path_text(path.filename()));
  const auto* entry = std::find_if(std::begin(kReaders), std::end(kReaders),
                                   [&](const ReaderEntry& r) { return r.extension == ext; });
  if (entry == std::end(kReaders)) {
    if (ext.empty()) throw std::runtime_error("el conversor general no lee archivos sin extensión");
    throw std::runtime_error("el conversor general no lee archivos " + ext);
  }
  return entry->read(path, ReadOptions{keep_images});
}

std::string_view GeneralConverter::display_name() const { return "el conversor general"; }

std::vector<std::string_view> readable_extensions() {
  // The views point at string literals, so they stay valid after the vector is gone.
  std::vector<std::string_view> out;
  for (const auto& r : kReaders) out.push_back(r.extension);
  return out;
}

}  // namespace tolvane::general
