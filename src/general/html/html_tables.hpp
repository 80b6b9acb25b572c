// HTML tables as the walker reads them: rows of cells already in Markdown,
// cells spanning columns and rows laid out on a grid, and the finished
// table written as a Markdown table, or as blocks when it only lays a page
// out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tolvane::general::html {

// Cells past this column are left out: a colspan or a row cannot make a
// table wider.
inline constexpr std::size_t kMaxColumns = 256;

// Cells one table may hold, those that spans leave empty included: a real
// table has thousands, and a few hundred kilobytes of rows whose cells
// each span 256 columns would otherwise make gigabytes of them. The rows
// past the bound are left out, and the table says so (Table::cut).
inline constexpr std::size_t kMaxTableCells = 2'000'000;

struct Table {
  std::vector<std::vector<std::string>> rows;
  std::size_t cells = 0;  // in the rows before the last
  bool cut = false;       // rows were left out past kMaxTableCells
  std::vector<unsigned> spanned;  // per column: rows still covered from above
  std::string caption;
  bool layout = false;  // holds another table: a page's layout, not data
};

// Starts a new row; the one before gets empty cells where cells from above
// reach down into it or where it stopped short.
void start_row(Table& t);

// A cell of `columns` columns (the first holds md, the others stay empty)
// that reaches `rows` rows down, placed after the cells from above that
// cover the current row.
void add_cell(Table& t, std::string md, unsigned columns, unsigned rows);

// The blocks the finished table is written as, in order: the caption, then
// the Markdown table whose first row is the header; or, for a page laid out
// in a table or a one-column box, each of its cells.
std::vector<std::string> table_blocks(Table& t);

}  // namespace tolvane::general::html
