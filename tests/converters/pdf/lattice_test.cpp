// The ruled-table finder and the word former on hand-made geometry.
#include "converters/pdf/lattice.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

#include "converters/pdf/glyphs.hpp"
#include "converters/pdf/lines.hpp"

namespace tolvane::converters::pdf {
namespace {

void grid(std::vector<Segment>& s, double x, double y, double w, double h, int cols, int rows) {
  for (int c = 0; c <= cols; ++c) s.push_back({x + c * w, y, x + c * w, y + rows * h});
  for (int r = 0; r <= rows; ++r) s.push_back({x, y + r * h, x + cols * w, y + r * h});
}

std::vector<std::vector<bool>> shape(const RuledTable& t) {
  std::vector<std::vector<bool>> out;
  for (const auto& row : t.grid) {
    out.emplace_back();
    for (const auto& cell : row) out.back().push_back(cell.has_value());
  }
  return out;
}

TEST(Lattice, PlainGrid) {
  std::vector<Segment> s;
  grid(s, 10, 20, 30, 10, 3, 2);
  const auto tables = find_ruled_tables(s);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].bbox.x0, 10);
  EXPECT_EQ(tables[0].bbox.top, 20);
  EXPECT_EQ(tables[0].bbox.x1, 100);
  EXPECT_EQ(tables[0].bbox.bottom, 40);
  EXPECT_EQ(shape(tables[0]), (std::vector<std::vector<bool>>{{true, true, true}, {true, true, true}}));
  const Box second = *tables[0].grid[1][1];
  EXPECT_EQ(second.x0, 40);
  EXPECT_EQ(second.top, 30);
  EXPECT_EQ(second.x1, 70);
  EXPECT_EQ(second.bottom, 40);
}

TEST(Lattice, RulesSnapJoinAndMeetWithinTolerance) {
  std::vector<Segment> s;
  // The top rule drawn in two pieces 2 apart and 1 unit off the line; the
  // verticals stop 2.5 short of the bottom rule.
  s.push_back({0, 0, 49, 0});
  s.push_back({51, 1, 100, 1});
  s.push_back({0, 50, 100, 50});
  for (double x : {0.0, 50.0, 100.0}) s.push_back({x, 0, x, 47.5});
  const auto tables = find_ruled_tables(s);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(shape(tables[0]), (std::vector<std::vector<bool>>{{true, true}}));
  EXPECT_EQ(tables[0].bbox.top, 0.5);  // both pieces moved to their mean
}

TEST(Lattice, FarApartRulesDoNotMeet) {
  std::vector<Segment> s;
  // Verticals end 3.5 above the bottom rule: no corner there.
  s.push_back({0, 0, 100, 0});
  s.push_back({0, 50, 100, 50});
  for (double x : {0.0, 100.0}) s.push_back({x, 0, x, 46.5});
  EXPECT_TRUE(find_ruled_tables(s).empty());
}

TEST(Lattice, ShortAndSlantedStrokesAreIgnored) {
  std::vector<Segment> s;
  grid(s, 0, 0, 20, 20, 1, 1);
  s.push_back({5, 5, 7.5, 5});     // shorter than 3
  s.push_back({0, 0, 20, 20});     // diagonal
  s.push_back({10, 0, 10, 2.9});  // a stub hanging from the top rule
  const auto tables = find_ruled_tables(s);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(shape(tables[0]), (std::vector<std::vector<bool>>{{true}}));
}

TEST(Lattice, MergedCellsLeaveGaps) {
  std::vector<Segment> s;
  // Two rows, three columns; the first row has one cell spanning the first
  // two columns.
  s.push_back({0, 0, 90, 0});
  s.push_back({0, 10, 90, 10});
  s.push_back({0, 20, 90, 20});
  s.push_back({0, 0, 0, 20});
  s.push_back({30, 10, 30, 20});
  s.push_back({60, 0, 60, 20});
  s.push_back({90, 0, 90, 20});
  const auto tables = find_ruled_tables(s);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(shape(tables[0]),
            (std::vector<std::vector<bool>>{{true, false, true}, {true, true, true}}));
  EXPECT_EQ(tables[0].grid[0][0]->x1, 60);
}

TEST(Lattice, SeparateTablesTopToBottomThenLeftToRight) {
  std::vector<Segment> s;
  grid(s, 300, 100, 20, 20, 1, 1);
  grid(s, 0, 100, 20, 20, 2, 1);
  grid(s, 0, 0, 20, 20, 1, 1);
  const auto tables = find_ruled_tables(s);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].bbox.top, 0);
  EXPECT_EQ(tables[1].bbox.x0, 0);
  EXPECT_EQ(tables[1].grid[0].size(), 2u);
  EXPECT_EQ(tables[2].bbox.x0, 300);
}

TEST(Lattice, TablesSharingOnlyACornerAreOne) {
  std::vector<Segment> s;
  grid(s, 0, 0, 20, 20, 1, 1);
  grid(s, 20, 20, 20, 20, 1, 1);
  const auto tables = find_ruled_tables(s);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(shape(tables[0]), (std::vector<std::vector<bool>>{{true, false}, {false, true}}));
}

TEST(Lattice, HostileDrawingsEndTheSearch) {
  // 1,000 horizontal and 1,000 vertical rules make a million crossings.
  std::vector<Segment> s;
  for (int i = 0; i < 1000; ++i) {
    s.push_back({0, i * 4.0, 4000, i * 4.0});
    s.push_back({i * 4.0, 0, i * 4.0, 4000});
  }
  EXPECT_THROW(find_ruled_tables(s), TableSearchError);
  EXPECT_TRUE(find_ruled_tables({}).empty());
}

Glyph glyph(char32_t c, float x0, float x1, float top, std::uint32_t font = 0, float size = 10) {
  return Glyph{c, x0, x1, top, top + size, size, font};
}

TEST(Glyphs, WordsAndCellText) {
  const std::vector<std::string> fonts{"Helvetica", "Helvetica-Bold"};
  const std::vector<Glyph> g{
      glyph('b', 16, 22, 100), glyph('a', 10, 16, 100.5),  // drawn out of order
      glyph(' ', 22, 25, 100),  glyph('c', 25, 31, 100),
      glyph('d', 34.5, 40, 99),                             // gap 3.5
      glyph('e', 40, 46, 100, 1),                           // bold
      glyph('f', 10, 16, 112),                              // next line
  };
  const auto words = glyphs_to_words(g, fonts);
  std::vector<std::string> t;
  for (const Word& w : words) t.push_back(w.text);
  EXPECT_EQ(t, (std::vector<std::string>{"ab", "c", "d", "e", "f"}));
  EXPECT_EQ(words[0].x0, 10);
  EXPECT_EQ(words[0].x1, 22);
  EXPECT_EQ(words[0].top, 100);
  EXPECT_EQ(words[0].bottom, 110.5);
  EXPECT_EQ(words[3].fontname, "Helvetica-Bold");
  EXPECT_EQ(glyphs_to_text(g, fonts), "ab c d e\nf");
  EXPECT_EQ(glyphs_to_text({}, fonts), "");
}

// Word formation on drawn characters, given in drawing order.
TEST(Glyphs, WordFormationFollowsTheText) {
  const std::vector<std::string> fonts{"Times-Roman", "Times-Roman", "ABCDEF+Symbol",
                                       "Wingdings-Regular", "Helvetica"};
  const auto at = [](char32_t c, float x0, float w = 6, std::uint32_t font = 0) {
    return glyph(c, x0, x0 + w, 100, font);
  };
  struct Case {
    const char* what;
    std::vector<Glyph> glyphs;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases{
      {"a 1.8-unit gap at 10 pt ends a word", {at('a', 10), at('b', 17.8)}, {"a", "b"}},
      {"a 0.3-unit gap does not", {at('a', 10), at('b', 16.3)}, {"ab"}},
      {"kerning that pulls letters together", {at('A', 10), at('V', 15)}, {"AV"}},
      {"another font object of the same name", {at('a', 10, 6, 0), at('b', 16, 6, 1)}, {"ab"}},
      {"another font name", {at('a', 10, 6, 0), at('b', 16, 6, 4)}, {"a", "b"}},
      {"a blank drawn between touching letters", {at('a', 10), at(' ', 16, 0), at('b', 16)},
       {"a", "b"}},
      {"trailing blanks of a cell under the next cell",
       {at('0', 10), at('1', 16), at(' ', 22, 3), at(' ', 25, 3), at(' ', 28, 3), at(' ', 31, 3),
        at(' ', 34, 3), at(' ', 37, 3), at('0', 30), at('3', 36), at('/', 42), at('2', 48)},
       {"01", "03/2"}},
      {"fake bold: each letter overstruck 0.3 units to the right",
       {at('T', 10), at('T', 10.3), at('o', 16), at('o', 16.3), at(' ', 22, 3), at(' ', 22.3, 3),
        at('k', 26), at('k', 26.3)},
       {"To", "k"}},
      {"a word drawn twice, shadow after the text",
       {at('T', 10), at('o', 16), at(' ', 22, 3), at('k', 26), at('T', 10.3), at('o', 16.3),
        at(' ', 22.3, 3), at('k', 26.3)},
       {"To", "k"}},
      {"a double letter is two letters", {at('l', 10, 3), at('l', 13, 3)}, {"ll"}},
      {"Symbol's private-use bullet", {at(0xF0B7, 10, 4, 2), at('a', 20)}, {"•", "a"}},
      {"Wingdings' small square", {at(0xF0A7, 10, 4, 3)}, {"▪"}},
      {"private use in another font stays", {at(0xF0B7, 10, 4, 0)}, {"\uF0B7"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const Word& w : glyphs_to_words(c.glyphs, fonts)) got.push_back(w.text);
    EXPECT_EQ(got, c.words) << c.what;
  }
}

// A title turned 90 degrees: drawn from the bottom of the page up, each
// letter above the one before. Read along its baseline it is one line of
// two words, not a column of letters.
TEST(Glyphs, TurnedTextIsReadAlongItsBaseline) {
  const std::vector<std::string> fonts{"Helvetica"};
  std::vector<Glyph> g;
  float along = 0;
  for (char32_t c : std::u32string(U"Año fiscal")) {
    Glyph ch{c, 50, 60, 500 - along - 6, 500 - along, 10, 0};
    ch.turned_line = 1;
    ch.along = along;
    ch.advance = 6;
    g.push_back(ch);
    along += 6;
  }
  g.push_back(glyph('x', 100, 106, 300));  // upright text beside it
  const auto words = glyphs_to_words(g, fonts);
  std::vector<std::string> t;
  for (const Word& w : words) t.push_back(w.text);
  EXPECT_EQ(t, (std::vector<std::string>{"x", "Año", "fiscal"}));
  // Both words share the line's box, so they form one line in this order.
  EXPECT_EQ(words[1].top, words[2].top);
  EXPECT_EQ(words[1].x0, words[2].x0);
  EXPECT_EQ(words[1].top, 500 - 60);
  const auto lines = words_to_lines(words);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(plain(lines[1]), "Año fiscal");
}

TEST(Glyphs, WidenKeepsTheFloatsDecimal) {
  EXPECT_EQ(widen(9.96f), 9.96);
  EXPECT_EQ(widen(12.0f), 12.0);
  EXPECT_EQ(widen(0.1f), 0.1);
  EXPECT_EQ(widen(-612.25f), -612.25);
  // The same double as reading the float's shortest text, across the range.
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = rng();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) continue;
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    double expected = 0;
    std::from_chars(buf, end.ptr, expected);
    ASSERT_EQ(widen(f), expected) << buf;
  }
}

// The sizes a page has: every float from 100 to 101 and around 0.01, values
// written with up to six decimals and their neighbours, and floats whose
// shortest forms lie halfway between two candidates or are powers of two.
TEST(Glyphs, WidenAgreesWithTheShortestTextOnPageSizes) {
  const auto check = [](float f) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    double expected = 0;
    std::from_chars(buf, end.ptr, expected);
    ASSERT_EQ(widen(f), expected) << buf;
    ASSERT_EQ(widen(-f), -expected) << buf;
  };
  for (float f = 100.0f; f < 101.0f; f = std::nextafter(f, 200.0f)) check(f);
  for (float f = 0.0099f; f < 0.0101f; f = std::nextafter(f, 1.0f)) check(f);
  std::mt19937 rng(11);
  for (int i = 0; i < 200000; ++i) {
    const int decimals = static_cast<int>(rng() % 7);
    const double scale = std::pow(10.0, decimals);
    const float f = static_cast<float>(static_cast<double>(rng() % 20000000) / scale);
    for (float g : {f, std::nextafter(f, 0.0f), std::nextafter(f, 1e9f)}) check(g);
  }
  for (float f : {1.25f, 0.375f, 2.5f, 1048576.5f, 0.001953125f, 0.5f, 1024.0f, 0.00390625f, 3.0517578e-05f})
    check(f);
}

}  // namespace
}  // namespace tolvane::converters::pdf
