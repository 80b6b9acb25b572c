// Page layout: one page's tables and lines become heading, table, list-item
// and paragraph blocks with their vertical positions.
//
// Rendering is done in two steps so that a long document need not keep its
// pages: prepare_page() measures each line and decides everything that does
// not depend on the document's heading sizes (list items, continuations),
// keeping only text; render_prepared() then walks the lines once the
// heading sizes are known. render_page() does both.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converters/pdf/page_model.hpp"

namespace tolvane::converters::pdf {

enum class BlockKind { heading, table, bullet, para };

struct Block {
  BlockKind kind = BlockKind::para;
  std::string text;  // Markdown; a heading's text has no "#" marks
  double top = 0;
  double bottom = 0;
  int level = 0;       // headings only, 1 to 4
  double rel_top = 0;  // top divided by the page height
  // Where the block stands among the page's blocks: its top, except in a
  // region set in columns, whose columns follow one another. Not a number
  // means the top.
  double order = std::numeric_limits<double>::quiet_NaN();
  double place() const { return std::isnan(order) ? top : order; }
};

// Font sizes (rounded to one decimal) that make headings, with their levels.
using HeadingLevels = std::vector<std::pair<double, int>>;

// The nearest tenth of the exact double value, an exact tie going to the
// even digit: 10.25 gives 10.2, 10.35 (just below in binary) gives 10.3.
double round_tenth(double v);

// A line measured and classified. Its texts live one after the other in
// the page's text store, so that a long document keeps one allocation per
// page rather than several per line: the inline Markdown (trimmed), then
// the text without emphasis when that differs, then the list-item text
// when the line is an item.
struct PreparedLine {
  double top = 0;
  double order = 0;  // see Block::order
  double bottom = 0;
  double size = 0;
  std::uint32_t begin = 0;  // offset of its texts in PreparedPage::text
  std::uint32_t markdown_size = 0;
  std::uint32_t heading_size = 0;
  std::uint32_t item_size = 0;
  bool blank = false;         // its raw text is empty
  bool short_enough = false;  // raw text of at most 140 characters
  bool continues = false;     // passes the continuation test with the line before
  bool has_heading = false;   // a text without emphasis is stored
  bool is_item = false;       // a list-item text is stored
};

struct PreparedPage {
  double height = 1;
  std::vector<Block> tables;  // accepted tables, in the finder's order
  std::vector<PreparedLine> lines;
  std::string text;  // the lines' texts

  std::string_view markdown(const PreparedLine& l) const;
  std::string_view heading(const PreparedLine& l) const;  // the Markdown when none is stored
  std::string_view item(const PreparedLine& l) const;
};

PreparedPage prepare_page(Page page, bool detect_tables);
std::vector<Block> render_prepared(const PreparedPage& page, const HeadingLevels& levels);

// The page's blocks in the order made: accepted tables first, then the text
// blocks from top to bottom, each with rel_top set.
std::vector<Block> render_page(const Page& page, const HeadingLevels& levels, bool detect_tables);

// True for letter-spaced text: at least five tokens, at least 70% of them a
// single character.
bool spaced_out(std::string_view raw);

// True when the text ends in a table-of-contents leader: four or more dots,
// optional whitespace, digits, optional whitespace.
bool has_contents_leader(std::string_view raw);

}  // namespace tolvane::converters::pdf
