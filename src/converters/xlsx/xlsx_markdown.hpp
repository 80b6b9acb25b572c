// The spreadsheet converter: an Excel workbook (.xlsx, .xlsm) to Markdown,
// one heading and one literal table per worksheet. Cells are written as
// stored, never interpreted: "N/A" stays "N/A" and an empty cell stays
// empty.
#pragma once

#include <filesystem>

#include "postprocess/conventions.hpp"

namespace tolvane::converters {

// Converts the workbook at `ruta`. Throws when the file cannot be read as a
// workbook (not a ZIP package, a missing part, malformed XML, a damaged
// cell); the message is a Spanish sentence. The workbook is closed on every
// path.
postprocess::ConversionResult xlsx_to_markdown(const std::filesystem::path& ruta);

}  // namespace tolvane::converters
