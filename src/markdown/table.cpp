/*
 * Builds Markdown table text by appending to the caller's string. A row is started, given its
 * cells and then finished, and finishing the first one also writes the separator row. table()
 * drives the same writer with texts that need no escaping.
 */
#include "markdown/table.hpp"

namespace tolvane::markdown {

void append_cell(std::string& out, std::string_view text, CellEscapes e) {
  text = text::trim(text);
  if (text.empty()) {
    out += ' ';
    return;
  }
  // The flags are tested once per cell here, so that the loop over its bytes runs with them fixed
  // at compile time.
  if (e.backslashes && e.bars)
    append_cell_text<kLiteralCell>(out, text);
  else if (e.bars)
    append_cell_text<kMarkdownCell>(out, text);
  else if (e.backslashes)
    append_cell_text<CellEscapes{true, false}>(out, text);
  else
    append_cell_text<kUnescapedCell>(out, text);
}

std::string escape_bars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

void append_separator_row(std::string& out, std::size_t columns) {
  out += "\n|";
  for (std::size_t k = 0; k < columns; ++k) out += " --- |";
}

void TableWriter::finish_row() {
  // With three columns and one cell written, next_column_ is 1, so columns 1 and 2 are padded.
  for (; next_column_ < columns_; ++next_column_) empty_cell(next_column_);
  out_ += " |";
  if (rows_++ == 0) append_separator_row(out_, columns_);
}

std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  if (rows.empty()) return out;
  // The first row sets the width: a longer row loses its extra cells, a shorter one is padded.
  TableWriter writer(out, rows[0].size(), TableWriter::Cells::kWritten);
  for (const auto& row : rows) writer.row(row);
  return out;
}

}  // namespace tolvane::markdown
