// Grids to Markdown tables, refusals, and which words a table box holds.
#include "converters/pdf/tables.hpp"

#include <gtest/gtest.h>

namespace tolvane::converters::pdf {
namespace {

using Rows = std::vector<std::vector<Cell>>;
// An absent cell, as opposed to one holding an empty string. The cases mix the two and expect the
// same result from both.
const Cell none = std::nullopt;

TEST(TableToMarkdown, Cases) {
  struct Case {
    const char* what;
    Rows rows;
    // No value means that the grid must be refused as a table.
    std::optional<std::string> markdown;
  };
  // Neighbouring columns merge when no row has text in both. In "A and B merge, C stays", the
  // first column has text only in row one and the second only in row two, so they fold into a over
  // b; the third has text in both rows and stays apart. The checks on size apply after merging,
  // which is why two complementary columns end in a refusal.
  const Case cases[] = {
      {"two by two", {{"a", "b"}, {"1", "2"}}, "| a | b |\n| --- | --- |\n| 1 | 2 |"},
      {"one row is refused", {{"a", "b"}}, std::nullopt},
      {"one column is refused", {{"a"}, {"b"}}, std::nullopt},
      {"a bordered box is refused", {{"texto"}}, std::nullopt},
      {"nothing at all", {}, std::nullopt},
      {"only empty cells", {{"", none}, {" ", "\n"}}, std::nullopt},
      {"text in one column only", {{"a", ""}, {"b", none}}, std::nullopt},
      {"complementary columns merge, leaving one: refused", {{"a", ""}, {"", "b"}}, std::nullopt},
      {"A and B merge, then the result merges with C",
       {{"a", "", "", "d"}, {"", "b", "", "e"}, {"", "", "c", "f"}},
       "| a | d |\n| --- | --- |\n| b | e |\n| c | f |"},
      {"A and B merge, C stays", {{"a", "", "c"}, {"", "b", "d"}},
       "| a | c |\n| --- | --- |\n| b | d |"},
      {"B and C merge", {{"h1", "h2", ""}, {"1", "", "2"}},
       "| h1 | h2 |\n| --- | --- |\n| 1 | 2 |"},
      {"blank row and blank column disappear",
       {{"a", "", "b"}, {"", none, ""}, {"1", "", "2"}},
       "| a | b |\n| --- | --- |\n| 1 | 2 |"},
      {"multi-line cell on one line", {{"Nombre\ncompleto", "b"}, {"x  y", "\t2 "}},
       "| Nombre completo | b |\n| --- | --- |\n| x y | 2 |"},
      {"bars escaped, the rest verbatim", {{"a|b", "*_\\"}, {"1", "2"}},
       "| a\\|b | *_\\ |\n| --- | --- |\n| 1 | 2 |"},
      {"short rows padded", {{"a", "b", "c"}, {"1"}, {"x", "y", "z"}},
       "| a | b | c |\n| --- | --- | --- |\n| 1 |  |  |\n| x | y | z |"},
      {"absent cells are empty", {{"a", none, "c"}, {"1", "2", none}, {"x", "y", "z"}},
       "| a |  | c |\n| --- | --- | --- |\n| 1 | 2 |  |\n| x | y | z |"},
  };
  for (const Case& c : cases) {
    // Names the failing case, since they all share one assertion.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(table_to_markdown(c.rows), c.markdown);
  }
}

TEST(Inside, CentreOnTheEdgeCounts) {
  const Box box{10, 10, 20, 20};
  Word w;
  w.x0 = 0;
  w.x1 = 20;  // centre x 10: on the left edge
  w.top = 15;
  w.bottom = 25;  // centre y 20: on the bottom edge
  EXPECT_TRUE(inside(box, w));
  // The centre moves to x 9.95, just past the left edge, while y stays as it was.
  w.x1 = 19.9;
  EXPECT_FALSE(inside(box, w));
}

}  // namespace
}  // namespace tolvane::converters::pdf
