// The plain page model: what the extractor reports about one PDF page, and
// all that the layout code ever sees of it. Tests build pages by hand.
//
// Positions are in page units (points), x from the page's left edge, top and
// bottom measured downward from the page's top edge.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvane::converters::pdf {

// One word as the extractor forms it from character positions. A word never
// contains a blank and all its characters share one font name and one size.
struct Word {
  std::string text;
  double x0 = 0;
  double x1 = 0;
  double top = 0;
  double bottom = 0;
  std::string fontname;  // as the PDF names the font; empty when unknown
  double size = 0;
};

// A cell of a ruled table: its text (lines joined with line feeds), or
// nothing where the grid has no cell at that position.
using Cell = std::optional<std::string>;

struct Box {
  double x0 = 0;
  double top = 0;
  double x1 = 0;
  double bottom = 0;
};

// A ruled table: its box and its grid, rows top to bottom, each row's cells
// left to right over the columns of the whole table.
struct Table {
  Box bbox;
  std::vector<std::vector<Cell>> rows;
};

struct Page {
  double height = 0;
  // The font size of every character of the page, in the extractor's order
  // (blanks included): the size census counts these.
  std::vector<double> char_sizes;
  std::vector<Word> words;
  // Characters left out of the words because nothing in the file says
  // which character they are (no ToUnicode entry, encoding or glyph name
  // that maps them), and all characters drawn on the page. Both count
  // blanks and characters alike.
  std::size_t unmapped = 0;
  std::size_t drawn = 0;
  // The ruled tables the finder reports, top to bottom, then left to right.
  // Empty when tables were not looked for.
  std::vector<Table> tables;
};

}  // namespace tolvane::converters::pdf
