#include "markdown/table.hpp"

namespace tolvane::markdown {

void append_cell(std::string& out, std::string_view text, CellEscapes e) {
  text = text::trim(text);
  if (text.empty()) {
    out += ' ';
    return;
  }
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

void TableWriter::begin_row() {
  if (rows_ > 0) out_ += '\n';
  out_ += '|';
}

void TableWriter::next_cell(std::size_t k) { out_ += k == 0 ? " " : " | "; }

void TableWriter::write_cell(std::string_view cell) {
  switch (cells_) {
    case Cells::kLiteral:
      append_cell(out_, cell, kLiteralCell);
      break;
    case Cells::kMarkdown:
      append_cell(out_, cell, kMarkdownCell);
      break;
    case Cells::kWritten:
      out_ += cell;
      break;
  }
}

void TableWriter::end_row(std::size_t written) {
  for (std::size_t k = written; k < columns_; ++k) {
    next_cell(k);
    out_ += ' ';
  }
  out_ += " |";
  if (rows_++ == 0) append_separator_row(out_, columns_);
}

std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  if (rows.empty()) return out;
  TableWriter writer(out, rows[0].size(), TableWriter::Cells::kWritten);
  for (const auto& row : rows) writer.row(row);
  return out;
}

}  // namespace tolvane::markdown
