// How one cell value is written: as text without interpretation, and as
// the text of a Markdown table cell. Used by the workbook converter.
#pragma once

#include <string>
#include <string_view>

#include "converters/xlsx/spreadsheet.hpp"
#include "converters/xlsx/value.hpp"

namespace tolvane::converters::xlsx {

// Shortest text that reads back as exactly the same double: positional for
// decimal exponents from -4 to 15 (always with a digit after the point),
// else scientific with a signed exponent of at least two digits.
void append_shortest(std::string& out, double x);

// Appends the table-cell text of a value: trimmed, backslashes doubled, "|"
// escaped, and every run of whitespace that holds a line break (any
// separator that splits lines, not only the line feed) turned into one
// " <br> ", so that the cell never breaks its table row.
void append_table_cell(std::string& out, const Value& v, std::string& scratch);
inline std::string celda(const Value& v) {
  std::string out, scratch;
  append_table_cell(out, v, scratch);
  return out;
}

}  // namespace tolvane::converters::xlsx
