#include "general/html/html_tables.hpp"

#include <algorithm>

#include "markdown/table.hpp"

namespace tolvane::general::html {

namespace {

// Puts an empty cell where a cell from a row above reaches down.
bool fill_spanned(Table& t, std::vector<std::string>& row) {
  const std::size_t c = row.size();
  if (c >= t.spanned.size() || t.spanned[c] == 0) {
    if (c < t.spanned.size()) row.emplace_back();  // a gap the row left
    return false;
  }
  --t.spanned[c];
  row.emplace_back();
  return true;
}

void close_row(Table& t) {
  if (t.rows.empty()) return;
  std::vector<std::string>& row = t.rows.back();
  while (row.size() < t.spanned.size()) fill_spanned(t, row);
}

}  // namespace

void start_row(Table& t) {
  if (t.cut) return;
  close_row(t);
  if (!t.rows.empty()) t.cells += t.rows.back().size();
  if (t.cells >= kMaxTableCells) {
    t.cut = true;
    return;
  }
  t.rows.emplace_back();
}

void add_cell(Table& t, std::string md, unsigned columns, unsigned rows) {
  if (t.cut) return;
  if (t.rows.empty()) t.rows.emplace_back();
  std::vector<std::string>& row = t.rows.back();
  while (row.size() < t.spanned.size() && t.spanned[row.size()] > 0) fill_spanned(t, row);
  for (unsigned k = 0; k < columns && row.size() < kMaxColumns; ++k) {
    const std::size_t c = row.size();
    row.push_back(k == 0 ? std::move(md) : std::string());
    if (t.spanned.size() <= c) t.spanned.resize(c + 1, 0);
    t.spanned[c] = rows - 1;
  }
}

std::vector<std::string> table_blocks(Table& t) {
  if (!t.cut) close_row(t);
  std::vector<std::string> blocks;
  std::size_t columns = 0;
  for (const auto& row : t.rows) columns = std::max(columns, row.size());
  if (!t.caption.empty()) blocks.push_back(t.caption);
  if (t.layout || columns <= 1) {
    // A page laid out in a table, or a one-column box: its cells read as
    // the blocks they are.
    for (auto& row : t.rows)
      for (auto& cell : row) blocks.push_back(std::move(cell));
    return blocks;
  }
  std::string md;
  markdown::TableWriter writer(md, columns, markdown::TableWriter::Cells::kMarkdown);
  for (const auto& row : t.rows) writer.row(row);
  blocks.push_back(std::move(md));
  return blocks;
}

}  // namespace tolvane::general::html
