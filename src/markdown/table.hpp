// Markdown tables: the row layout "| a | b |" with the separator row
// "| --- | --- |" after the header, and the text of one cell, which must
// stay on its row's line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode.hpp"

namespace tolvane::markdown {

// Which characters of a cell's text get a backslash.
struct CellEscapes {
  bool backslashes;  // literal text: a "\" must not escape what follows it
  bool bars;         // "|" would end the cell
};
inline constexpr CellEscapes kLiteralCell{true, true};    // text as it stands in the document
inline constexpr CellEscapes kMarkdownCell{false, true};  // text that is already Markdown
inline constexpr CellEscapes kUnescapedCell{false, false};

// Appends a cell's text as it is, but with the escapes asked for and every
// run of whitespace that holds a line break (any separator that splits
// lines, not only the line feed) as one " <br> ", so the row stays on one
// line. Nothing is trimmed. The escapes are a template argument and the
// function is inline: the workbook converter writes every cell of a sheet
// through it, and a test of a run-time flag per byte costs it measurably.
template <CellEscapes E>
inline void append_cell_text(std::string& out, std::string_view s) {
  const auto escaped = [](unsigned char b) { return (E.bars && b == '|') || (E.backslashes && b == '\\'); };
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (escaped(b)) {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b > 0x20 && b < 0x80) {
      // A run of printable ASCII with nothing to escape goes in whole. A
      // single space between two such characters is whitespace without a
      // line break, kept as it is, so it goes in with the run: most cell
      // texts are words and numbers separated by single spaces.
      std::size_t end = i + 1;
      while (end < s.size()) {
        const auto n = static_cast<unsigned char>(s[end]);
        if (n == ' ' && end + 1 < s.size()) {
          const auto after = static_cast<unsigned char>(s[end + 1]);
          if (after > 0x20 && after < 0x7F && !escaped(after)) {
            end += 2;
            continue;
          }
        }
        if (n <= 0x20 || n >= 0x80 || escaped(n)) break;
        ++end;
      }
      out.append(s, i, end - i);
      i = end;
      continue;
    }
    std::size_t j = i;
    const char32_t c = text::next_cp(s, j);
    if (!text::is_space(c)) {
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    // A run of whitespace: one " <br> " when it holds a line break, else
    // kept as it is.
    bool breaks = false;
    std::size_t end = i;
    while (end < s.size()) {
      std::size_t k = end;
      const char32_t w = text::next_cp(s, k);
      if (!text::is_space(w)) break;
      breaks = breaks || text::is_line_break(w);
      end = k;
    }
    if (breaks)
      out += " <br> ";
    else
      out.append(s.substr(i, end - i));
    i = end;
  }
}

// One table cell: trimmed, then written as above; an empty cell is written
// as one space.
void append_cell(std::string& out, std::string_view text, CellEscapes e);

// The text with a backslash before every "|", nothing else changed.
std::string escape_bars(std::string_view text);

// After the header row: a line feed, then "|" and " --- |" per column.
void append_separator_row(std::string& out, std::size_t columns);

// Writes a Markdown table one row at a time, so that a large table never has
// to be held whole: the first row is the header and gets the separator row
// after it; short rows are padded with empty cells (one space). The table
// starts where `out` ends and leaves no line break after its last row.
class TableWriter {
 public:
  enum class Cells {
    kLiteral,   // document text: written by append_cell with kLiteralCell
    kMarkdown,  // finished Markdown: written by append_cell with kMarkdownCell
    kWritten,   // cell texts that are final already: written as given
  };
  TableWriter(std::string& out, std::size_t columns, Cells cells = Cells::kLiteral)
      : out_(out), columns_(columns), cells_(cells) {}
  // Cells beyond `columns` are dropped; the caller sizes the table to its
  // widest row.
  template <class Row>
  void row(const Row& cells) {
    start_row();
    std::size_t k = 0;
    for (const auto& text : cells) {
      if (k == columns_) break;
      cell(k++, text);
    }
    finish_row();
  }

  // A row given cell by cell (a sparse grid's): columns in increasing order
  // and below `columns`; the columns skipped are written empty.
  void start_row() {
    if (rows_ > 0) out_ += '\n';
    out_ += '|';
    next_column_ = 0;
  }
  void cell(std::size_t column, std::string_view text) {
    for (; next_column_ < column; ++next_column_) empty_cell(next_column_);
    separator(column);
    if (cells_ == Cells::kWritten)
      out_ += text;
    else
      append_cell(out_, text, cells_ == Cells::kLiteral ? kLiteralCell : kMarkdownCell);
    next_column_ = column + 1;
  }
  void finish_row();

  std::size_t rows() const { return rows_; }

 private:
  void separator(std::size_t column) { out_ += column == 0 ? " " : " | "; }
  void empty_cell(std::size_t column) {
    separator(column);
    out_ += ' ';
  }
  std::string& out_;
  std::size_t columns_;
  Cells cells_;
  std::size_t rows_ = 0;
  std::size_t next_column_ = 0;
};

// A whole table whose rows all have the first row's number of cells, the
// cell texts written as given; nothing when there are no rows.
std::string table(const std::vector<std::vector<std::string>>& rows);

}  // namespace tolvane::markdown
