// The ruled-table finder: cells from the horizontal and vertical rules that
// a page draws, and tables from cells that share corners. Geometry only; the
// extractor fills the cells with text.
#pragma once

#include <optional>
#include <stdexcept>
#include <vector>

#include "converters/pdf/page_model.hpp"

namespace tolvane::converters::pdf {

// A straight drawn segment in page units (y downward), after the page's
// transformation.
struct Segment {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
};

// A table as rules show it: its box and its grid of cell boxes, rows top to
// bottom, columns left to right; a position without a cell is empty.
struct RuledTable {
  Box bbox;
  std::vector<std::vector<std::optional<Box>>> grid;
};

// Raised when a page draws so many rules that looking for tables would take
// too long; the page is then read as if it had no tables.
class TableSearchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Tolerance, in page units, for snapping rules to one line, joining rules
// that nearly touch, dropping short rules and meeting at a corner.
inline constexpr double kRuleTolerance = 3.0;

// Tables drawn by the segments, top to bottom, then left to right. Only
// horizontal and vertical segments count. Throws TableSearchError when the
// rules make too many crossings to examine.
std::vector<RuledTable> find_ruled_tables(const std::vector<Segment>& segments);

}  // namespace tolvane::converters::pdf
