#include "converters/xlsx/xlsx_markdown.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converters/xlsx/cells.hpp"
#include "converters/xlsx/workbook.hpp"
#include "markdown/numbers.hpp"
#include "markdown/table.hpp"
#include "markdown/warning.hpp"
#include "platform/system.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters {

namespace {

using xlsx::WorkbookError;

// A sheet with more rows than this gets a warning that its Markdown will be
// very large.
constexpr std::size_t AVISO_FILAS = 20000;

// The text of one conversion may not grow past this: a small file can
// describe a huge table (a few cells far apart, or one long shared string
// repeated in many cells), and such a table is refused rather than built.
constexpr std::size_t kMaxText = std::size_t{1} << 30;  // 1 GiB

// A text from this size on comes from a grid whose freed memory is worth
// handing back to the system.
constexpr std::size_t kLargeEnoughToGiveBack = std::size_t{8} << 20;  // 8 MiB

[[noreturn]] void throw_too_large(std::string_view title) {
  throw WorkbookError("la hoja «" + std::string(title) +
                      "» es demasiado grande para convertirla: su tabla pasaría de 1 GiB");
}

// The non-empty cell texts of one sheet, held compactly: a sheet of a
// million empty rows or of cells far apart costs only what its cells hold.
// Each stored row is its index and its place in a block of `blocks_`,
// where each non-empty cell is written as the number of empty cells before
// it and the length of its text (two variable-length integers), then its
// text. Blocks of a fixed size never move once written, so the
// grid grows without copying itself.
class Grid {
 public:
  explicit Grid(std::string_view title) : title_(title) {}

  void start_row(std::uint32_t row) {
    if (!filas_.empty() && row <= filas_.back().index) sorted_ = false;
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < kMargin) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlock);
    }
    const auto start = static_cast<std::uint32_t>(blocks_.back().size());
    filas_.push_back({row, static_cast<std::uint32_t>(blocks_.size() - 1), start, start});
    next_column_ = 0;
  }

  // Adds a cell of the current row whose text `write(std::string&)`
  // appends; a cell whose text comes out empty leaves no trace. Columns
  // must grow within a row.
  template <class Write>
  void add_cell(std::uint32_t column, Write&& write) {
    std::string& data = blocks_.back();
    const std::size_t start = data.size();
    append_number(data, column - next_column_);
    // The length goes before the text, which is written first: one byte is
    // kept for it, enough for nearly every cell; a longer text makes room
    // for the rest.
    const std::size_t length_slot = data.size();
    data += '\0';
    const std::size_t text_start = data.size();
    write(data);
    const std::size_t length = data.size() - text_start;
    if (length == 0) {
      data.resize(start);
      return;
    }
    if (length > kMaxText) throw_too_large(title_);
    if (length < 0x80) {
      data[length_slot] = static_cast<char>(length);
    } else {
      std::string encoded_length;
      append_number(encoded_length, static_cast<std::uint32_t>(length));
      data.replace(length_slot, 1, encoded_length);
    }
    next_column_ = column + 1;
    columns_ = std::max(columns_, next_column_);
    text_bytes_ += length;
    ++num_cells_;
    bytes_ += data.size() - start;
    if (bytes_ > kMaxText) throw_too_large(title_);
    filas_.back().end = static_cast<std::uint32_t>(data.size());
  }

  // A row none of whose cells held text is not kept.
  void finish_row() {
    if (!filas_.empty() && filas_.back().start == filas_.back().end) filas_.pop_back();
  }

  // Rows given out of order, or the same row twice, are put in place: cells
  // by row and column, the later of two cells in one place winning.
  void sort();

  // What trimming (recortar) leaves: the rows from the first that holds
  // text to the last (blank rows between them included), and the columns
  // up to the last that holds text in any row (empty leading columns
  // included).
  bool empty() const { return filas_.empty(); }
  std::size_t num_rows() const {
    return filas_.empty() ? 0 : std::size_t{filas_.back().index} - filas_.front().index + 1;
  }
  std::size_t num_columns() const { return columns_; }
  std::size_t text_bytes() const { return text_bytes_; }
  std::size_t num_cells() const { return num_cells_; }

  std::size_t stored_rows() const { return filas_.size(); }
  std::uint32_t row_index(std::size_t k) const { return filas_[k].index; }

  // Called once stored row k has been written out: when it was the last
  // row of its block, the block's memory goes back at once, so that the
  // grid shrinks while the Markdown grows and the two are never held whole
  // together.
  void row_written(std::size_t k) {
    if (k + 1 == filas_.size() || filas_[k + 1].block != filas_[k].block)
      std::string().swap(blocks_[filas_[k].block]);
  }

  // Calls fn(column, text) for every non-empty cell of stored row k.
  template <class Fn>
  void for_each_cell(std::size_t k, Fn&& fn) const {
    const Row& r = filas_[k];
    const std::string_view data = blocks_[r.block];
    std::size_t i = r.start;
    std::uint32_t column = 0;
    while (i < r.end) {
      column += read_number(data, i);
      const std::size_t length = read_number(data, i);
      fn(column, data.substr(i, length));
      ++column;
      i += length;
    }
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  // A row starts a new block when less than this is left in the current
  // one; a longer row makes its block grow.
  static constexpr std::size_t kMargin = std::size_t{64} << 10;

  struct Row {
    std::uint32_t index;
    std::uint32_t block;
    std::uint32_t start, end;
  };

  static void append_number(std::string& data, std::uint32_t n) {
    while (n >= 0x80) {
      data += static_cast<char>((n & 0x7F) | 0x80);
      n >>= 7;
    }
    data += static_cast<char>(n);
  }
  static std::uint32_t read_number(std::string_view data, std::size_t& i) {
    std::uint32_t n = 0;
    for (int shift = 0;; shift += 7) {
      const auto b = static_cast<unsigned char>(data[i++]);
      n |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      if (b < 0x80) return n;
    }
  }

  std::string_view title_;
  std::vector<Row> filas_;
  std::vector<std::string> blocks_;
  std::uint32_t next_column_ = 0;
  std::uint32_t columns_ = 0;
  std::size_t text_bytes_ = 0;
  std::size_t num_cells_ = 0;
  std::size_t bytes_ = 0;
  bool sorted_ = true;
};

void Grid::sort() {
  if (sorted_) return;
  struct Piece {
    std::uint32_t row, column;
    std::string_view text;
  };
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k < filas_.size(); ++k)
    for_each_cell(k, [&](std::uint32_t c, std::string_view t) { pieces.push_back({filas_[k].index, c, t}); });
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  Grid sorted_grid(title_);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    if (k + 1 < pieces.size() && pieces[k + 1].row == p.row && pieces[k + 1].column == p.column)
      continue;  // a later cell takes this place
    if (sorted_grid.filas_.empty() || sorted_grid.filas_.back().index != p.row) sorted_grid.start_row(p.row);
    sorted_grid.add_cell(p.column, [&](std::string& d) { d += p.text; });
  }
  *this = std::move(sorted_grid);
}

// Exact length of the block content that `tabla` or `line_list` writes, so
// that a table too large to hold is refused before any of it is built and
// the text grows once.
std::uint64_t content_size(const Grid& g) {
  const std::uint64_t rows = g.num_rows(), columns = g.num_columns();
  if (columns == 1) return g.text_bytes() + (g.num_cells() - 1);
  // A row of empty cells is "| " + " " joined by " | " + " |": 4n + 1.
  // Each non-empty cell replaces its one space by its text. The separator
  // row is "|" and n times " --- |"; rows are joined by line feeds.
  return rows * (4 * columns + 1) + rows + (1 + 6 * columns) + g.text_bytes() - g.num_cells();
}

// The table: the first row is the header whatever it holds; every row has
// the grid's number of columns, an empty cell shown as one space. The grid
// is given up as it is written.
void tabla(std::string& out, Grid& g) {
  markdown::TableWriter writer(out, g.num_columns(), markdown::TableWriter::Cells::kWritten);
  std::uint32_t row = g.row_index(0);
  for (std::size_t k = 0; k < g.stored_rows(); ++k) {
    for (; row < g.row_index(k); ++row) {  // blank rows between stored ones
      writer.start_row();
      writer.finish_row();
    }
    writer.start_row();
    g.for_each_cell(k, [&](std::uint32_t column, std::string_view cell_text) { writer.cell(column, cell_text); });
    writer.finish_row();
    row = g.row_index(k) + 1;
    g.row_written(k);
  }
}

// A one-column sheet: its non-empty cells, one per line.
void line_list(std::string& out, Grid& g) {
  for (std::size_t k = 0; k < g.stored_rows(); ++k) {
    g.for_each_cell(k, [&](std::uint32_t, std::string_view cell_text) {
      if (k) out += '\n';
      out += cell_text;
    });
    g.row_written(k);
  }
}

// The grid's blocks were freed as the table was written, but the program
// keeps freed memory for reuse (the PDF converter gains by it), so a large
// grid would stay resident beside its text through the passes that follow,
// each of which makes a copy. It goes back to the system here, once the
// grid was large enough to matter.
void give_back_grid_memory(std::size_t text_size) {
  if (text_size >= kLargeEnoughToGiveBack) platform::give_back_freed_memory();
}

}  // namespace

postprocess::ConversionResult xlsx_to_markdown(const std::filesystem::path& ruta) {
  postprocess::ConversionResult result;
  std::string& out = result.text;
  xlsx::Workbook workbook(ruta);
  std::string scratch;
  for (std::size_t h = 0; h < workbook.sheets().size(); ++h) {
    const std::string& title = workbook.sheets()[h].title;
    Grid grid(title);
    {
      xlsx::SheetReader sheet = workbook.open_sheet(h);
      while (sheet.next_row()) {
        grid.start_row(sheet.row());
        for (const xlsx::Cell& cell : sheet.cells())
          grid.add_cell(cell.column, [&](std::string& d) { xlsx::append_table_cell(d, cell.value, scratch); });
        grid.finish_row();
      }
    }
    grid.sort();

    const std::string_view separator = h ? "\n\n" : "";
    const std::string empty_comment = markdown::warning_comment("hoja vacía");
    const std::uint64_t content = grid.empty() ? empty_comment.size() : content_size(grid);
    const std::uint64_t total = out.size() + separator.size() + 3 + title.size() + 2 + content;
    if (total > kMaxText) throw_too_large(title);
    out.reserve(total);
    out += separator;
    out += "## ";
    out += title;
    out += "\n\n";
    if (grid.empty()) {
      result.avisos.push_back("la hoja «" + title + "» está vacía");
      out += empty_comment;
      continue;
    }
    if (grid.num_rows() > AVISO_FILAS)
      result.avisos.push_back("la hoja «" + title + "» tiene " + markdown::with_thousands(grid.num_rows()) +
                              " filas; el .md será muy grande");
    if (grid.num_columns() == 1) line_list(out, grid);
    else tabla(out, grid);
  }
  if (workbook.sheets().empty()) result.avisos.push_back("el libro no tiene ninguna hoja");
  // Every block starts with its heading and ends with a trimmed cell or a
  // comment, so this changes nothing today; it keeps the rule where it is
  // stated.
  const std::string_view trimmed = text::trim(out);
  if (trimmed.size() != out.size()) out = std::string(trimmed);
  give_back_grid_memory(out.size());
  return result;
}

}  // namespace tolvane::converters
