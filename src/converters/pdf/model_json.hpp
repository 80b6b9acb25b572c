// The page model as JSON: what `tolvane-convert --pdf-model` prints, the
// first thing to look at when a PDF converts badly.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "converters/pdf/page_model.hpp"

namespace tolvane::converters::pdf {

// Appends one page as {"height":H,"chars":[{"size":S},...],"words":[...],
// "tables":[{"bbox":[x0,top,x1,bottom],"rows":[[cell or null,...],...]}]}.
// Numbers are written as the shortest text that reads back as the same
// double.
void append_page_json(const Page& page, std::string& out);

// Writes {"pages":[...]} for every page of the file, one page at a time, as
// the extractor reports it (tables looked for). Throws PdfError.
void write_model_json(const std::filesystem::path& pdf, std::ostream& out);

}  // namespace tolvane::converters::pdf
