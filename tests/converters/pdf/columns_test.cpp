// Column gutters on hand-made lines: what must not count as columns, and
// pages that could make the search slow or overflow.
#include "converters/pdf/columns.hpp"

#include <gtest/gtest.h>

namespace tolvane::converters::pdf {
namespace {

Word word(double x0, double top, double width = 20) {
  return Word{"palabra", x0, x0 + width, top, top + 10, "Helvetica", 10};
}

std::size_t count_words(const std::vector<OrderedLine>& lines) {
  std::size_t n = 0;
  for (const OrderedLine& l : lines) n += l.line.size();
  return n;
}

TEST(Columns, OddPagesStayAsTheyAre) {
  // One word per column on every line: a gutter between any two words,
  // and prose on neither side.
  std::vector<Word> grid;
  for (int i = 0; i < 3000; ++i)
    for (int k = 0; k < 40; ++k) grid.push_back(word(10 + 30 * k, 10 + 12 * i));
  const auto lines = arrange_columns(words_to_lines(grid));
  EXPECT_EQ(lines.size(), 3000u);
  EXPECT_EQ(count_words(lines), grid.size());
  for (const OrderedLine& l : lines) EXPECT_EQ(l.order, l.line.front().top);

  // Words as far apart as a page may declare.
  std::vector<Word> far;
  for (int i = 0; i < 10; ++i) {
    far.push_back(word(0, 10 + 12 * i));
    far.push_back(word(1e30, 10 + 12 * i, 1e29));
  }
  EXPECT_EQ(count_words(arrange_columns(words_to_lines(far))), far.size());
}

}  // namespace
}  // namespace tolvane::converters::pdf
