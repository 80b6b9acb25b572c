// The PDF converter's entry point.
#pragma once

#include <filesystem>
#include <string>

#include "postprocess/conventions.hpp"

namespace tolvane::converters {

// Converts a PDF file to Markdown: bold, italic and code from font names,
// headings from font sizes, list items, paragraphs re-joined across the
// layout's line breaks, ruled tables (unless `detect_tables` is false), page
// headers and footers that repeat on most pages removed, web and e-mail
// addresses linked. Returns the empty text for a document without any
// character (a scan, for instance). Throws converters::pdf::PdfError (a
// std::runtime_error with a Spanish message) for a file it cannot open or
// read; the document is closed on every path.
std::string pdf_to_markdown(const std::filesystem::path& path, bool detect_tables = true);

// The same text with the warnings of the conversion: the pages that lost
// characters nothing in the file maps.
postprocess::ConversionResult pdf_to_result(const std::filesystem::path& path,
                                            bool detect_tables = true);

}  // namespace tolvane::converters
