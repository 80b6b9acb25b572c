// Text columns: a page set in two or more columns is read one column after
// the other, not line by line across the whole width.
#pragma once

#include <cstdint>
#include <vector>

#include "converters/pdf/lines.hpp"

namespace tolvane::converters::pdf {

// A line in reading order, with the key its blocks are ordered by on the
// page (its top, or for a line of a column a place inside the column
// region that keeps the columns one after the other) and the region whose
// lines share one right edge.
struct OrderedLine {
  Line line;
  double order = 0;
  std::uint32_t region = 0;
};

// Finds column gutters, vertical strips that no line crosses and that have
// prose on both sides over several lines, and re-forms the lines of each
// column by themselves: the parts above and below a column region stay in
// place, the region's left column comes before its right one. Lines of a
// page without gutters come back as they are, each ordered by its top, all
// in region 0. Pages of very many lines are not searched.
std::vector<OrderedLine> arrange_columns(std::vector<Line> lines);

}  // namespace tolvane::converters::pdf
