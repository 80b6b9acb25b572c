// The formats the program converts: one row per extension, and everything
// else derives from these rows — which files a folder contributes, the
// converter of our own that tries a file first, the general converter's
// reader, the format LibreOffice turns an old Office file into, the list in
// --help and the fuzz target's formats. Adding a format is one row here
// (and its reader in readers.hpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "general/readers/readers.hpp"

namespace tolvane::general {

// The converters of our own; the engine binds one to each.
enum class Own : unsigned char { kNone, kPdf, kWord, kExcel };

struct Format {
  std::string_view extension;  // lower case, with the dot
  Own own;                     // tried first, with the general path as fallback
  Reader read;                 // the general converter's reader
  // What LibreOffice turns a file of this extension into for `read` ("docx"
  // for ".doc"), or empty when LibreOffice plays no part.
  std::string_view office_format;
  // Another spelling of a format that has a row of its own (".htm" beside
  // ".html"): the same reader on the same bytes.
  bool alias = false;
};

// In the order --help lists them: the own converters' formats first, then
// the rest alphabetically.
inline constexpr Format kFormats[] = {
    {".pdf", Own::kPdf, read_pdf, {}},
    {".docx", Own::kWord, read_docx, {}},
    {".xlsx", Own::kExcel, read_xlsx, {}},
    {".xlsm", Own::kExcel, read_xlsx, {}, true},
    {".bmp", Own::kNone, read_image, {}},
    {".csv", Own::kNone, read_csv, {}},
    {".doc", Own::kNone, read_doc, "docx"},
    {".epub", Own::kNone, read_epub, {}},
    {".flac", Own::kNone, read_audio, {}},
    {".gif", Own::kNone, read_image, {}},
    {".htm", Own::kNone, read_html, {}, true},
    {".html", Own::kNone, read_html, {}},
    {".ipynb", Own::kNone, read_ipynb, {}},
    {".jpeg", Own::kNone, read_image, {}, true},
    {".jpg", Own::kNone, read_image, {}},
    {".json", Own::kNone, read_json, {}},
    {".m4a", Own::kNone, read_audio, {}},
    {".mp3", Own::kNone, read_audio, {}},
    {".msg", Own::kNone, read_msg, {}},
    {".odp", Own::kNone, read_odp, "pptx"},
    {".ods", Own::kNone, read_ods, "xlsx"},
    {".odt", Own::kNone, read_odt, "docx"},
    {".ogg", Own::kNone, read_audio, {}},
    {".png", Own::kNone, read_image, {}},
    {".ppt", Own::kNone, read_ppt, "pptx"},
    {".pptx", Own::kNone, read_pptx, {}},
    {".rtf", Own::kNone, read_rtf, "docx"},
    {".tif", Own::kNone, read_image, {}},
    {".tiff", Own::kNone, read_image, {}, true},
    {".tsv", Own::kNone, read_tsv, {}},
    {".txt", Own::kNone, read_text, {}},
    {".wav", Own::kNone, read_audio, {}},
    {".webp", Own::kNone, read_image, {}},
    {".xls", Own::kNone, read_xls, {}},
    {".xml", Own::kNone, read_xml, {}},
    {".zip", Own::kNone, read_zip, {}},
};

// The row of an extension (lower case, with the dot), or nullptr.
constexpr const Format* find_format(std::string_view extension) {
  const auto* row = std::find_if(std::begin(kFormats), std::end(kFormats),
                                 [&](const Format& f) { return f.extension == extension; });
  return row == std::end(kFormats) ? nullptr : row;
}

// Whether the fuzz target feeds bytes to this row's reader: every format
// once, under its main spelling, except those LibreOffice reads (a process
// per input is too slow to fuzz, and its own parsers are not ours).
constexpr bool fuzzed(const Format& f) { return !f.alias && f.office_format.empty(); }

inline constexpr std::size_t kFuzzedCount =
    static_cast<std::size_t>(std::count_if(std::begin(kFormats), std::end(kFormats), fuzzed));

// The extensions of the fuzzed rows, in table order: the first byte of a
// fuzz input picks one.
inline constexpr std::array<std::string_view, kFuzzedCount> kFuzzedExtensions = [] {
  std::array<std::string_view, kFuzzedCount> out{};
  std::size_t n = 0;
  for (const Format& f : kFormats)
    if (fuzzed(f)) out[n++] = f.extension;
  return out;
}();

}  // namespace tolvane::general
