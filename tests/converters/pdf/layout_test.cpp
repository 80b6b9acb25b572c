// Page layout on pages built by hand: headings, list items, paragraphs,
// continuations and tables.
#include "converters/pdf/layout.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "text/unicode.hpp"

namespace tolvane::converters::pdf {
namespace {

// Builds pages line by line: words 5 units per character, 3 apart, from
// x = 72; a line may be stretched so that its last word ends at `end`.
struct PageBuilder {
  Page page;
  // Layout tests divide by this height: a block at top 400 gets a relative top of 400 / 800 = 0.5.
  // A test that needs another height sets it after building.
  PageBuilder() { page.height = 800; }

  PageBuilder& line(double top, const std::string& text, double size = 10, double end = 0,
                    const std::string& font = "Helvetica") {
    // The pen starts at x = 72 and moves past each word plus a 3-unit space: "a b" puts a at 72 to
    // 77 and b at 80 to 85. A word's bottom is its top plus the size, so gaps between lines follow
    // from the tops passed in.
    double x = 72;
    const std::size_t first = page.words.size();
    for (std::string_view w : text::split_whitespace(text)) {
      Word word;
      word.text = std::string(w);
      word.x0 = x;
      word.x1 = x + 5.0 * static_cast<double>(text::length(w));
      word.top = top;
      word.bottom = top + size;
      word.size = size;
      word.fontname = font;
      x = word.x1 + 3;
      page.words.push_back(std::move(word));
    }
    // Stretching moves the right edge of the last word and nothing else. The size check matters
    // when the text has no words: without it, the last word of an earlier line would be widened
    // instead.
    if (end > 0 && page.words.size() > first) page.words.back().x1 = end;
    return *this;
  }
  // A full-width line of the body (ends at 540, the right edge).
  PageBuilder& full(double top, const std::string& text, double size = 10) {
    return line(top, text, size, 540);
  }
};

std::string kind_name(BlockKind k) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point to a
  // new BlockKind missing here.
  switch (k) {
    case BlockKind::heading: return "heading";
    case BlockKind::table: return "table";
    case BlockKind::bullet: return "bullet";
    case BlockKind::para: return "para";
  }
  return "?";
}

// "kind[level]: text" per block, one per line, for compact expectations.
std::string show(const std::vector<Block>& blocks) {
  std::ostringstream out;
  for (const Block& b : blocks) {
    out << kind_name(b.kind);
    // The level is printed for headings alone. A table's text holds its own newlines, so one table
    // block covers several lines of the result.
    if (b.kind == BlockKind::heading) out << b.level;
    out << ": " << b.text << "\n";
  }
  return out.str();
}

// Size 20 gives level 1 and size 14 gives level 2; the usual body size of 10 has no entry and
// stays a paragraph.
const HeadingLevels kLevels{{20.0, 1}, {14.0, 2}};

TEST(Layout, HeadingsBySizeAndLength) {
  const std::string long140(140, 'x');
  const std::string long141(141, 'x');
  PageBuilder p;
  // The two long lines differ by one character at the same heading size: 140 is still a heading,
  // 141 falls back to a paragraph.
  p.line(50, "Título", 20)
      .line(100, long140, 14)
      .line(150, long141, 14)
      .line(200, "mixta", 10);
  // A line whose largest word is at a heading size is a heading as a whole.
  Word big;
  // Same top as "mixta", which ends at 72 + 25 = 97, so this word at 120 lands on that line, to
  // its right.
  big.text = "GRANDE";
  big.x0 = 120;
  big.x1 = 150;
  big.top = 200;
  big.bottom = 214;
  big.size = 14;
  big.fontname = "Helvetica";
  p.page.words.push_back(big);
  EXPECT_EQ(show(render_page(p.page, kLevels, true)),
            "heading1: Título\nheading2: " + long140 + "\npara: " + long141 +
                "\nheading2: mixta GRANDE\n");
}

TEST(Layout, HeadingLinesMergeOnlyWhenClose) {
  PageBuilder p;
  p.line(50, "Primera parte", 20)
      .line(75, "del título", 20)    // 75 - 70 = 5 < 28: same heading
      .line(150, "Otro título", 20)  // far below: a second heading
      .line(172, "Sub", 14)          // another level never merges
      .line(200, "texto", 10)
      .line(215, "Tras texto", 14);  // not across a paragraph either
  // "Sub" starts 2 units below the heading that ends at 170, so its level keeps it apart, not the
  // distance. "Tras texto" has the level of "Sub", but the paragraph between them ends the run.
  EXPECT_EQ(show(render_page(p.page, kLevels, true)),
            "heading1: Primera parte del título\nheading1: Otro título\nheading2: Sub\n"
            "para: texto\nheading2: Tras texto\n");
}

TEST(Layout, HeadingsDropEmphasisButKeepEscapes) {
  PageBuilder p;
  // The bold font would put ** around this text in a paragraph. The asterisks typed in the text
  // are content, so they keep their backslashes.
  p.line(50, "Nota *importante*", 20, 0, "Helvetica-Bold");
  EXPECT_EQ(show(render_page(p.page, kLevels, true)), "heading1: Nota \\*importante\\*\n");
}

TEST(Layout, ListItems) {
  struct Case {
    const char* line;
    const char* expected;
  };
  // Dash, dot and asterisk marks become "- ", while numbers, single letters and roman numerals
  // keep their own form. A marker needs a blank and some text after it, and a number may have
  // three digits but not four.
  const Case cases[] = {
      {"• primero punto", "bullet: - primero punto\n"},
      {"•", "para: •\n"},
      {"•pegado al texto", "para: •pegado al texto\n"},
      {"-- doble guion", "bullet: - doble guion\n"},
      {"* asterisco", "bullet: - asterisco\n"},
      {"1. uno", "bullet: 1. uno\n"},
      {"123) ciento", "bullet: 123) ciento\n"},
      {"a) letra", "bullet: a) letra\n"},
      {"iv. romano", "bullet: iv. romano\n"},
      {"XI. romano", "bullet: XI. romano\n"},
      {"Ab. dos letras", "para: Ab. dos letras\n"},
      {"1.5 decimal", "para: 1.5 decimal\n"},
      {"1.palabra", "para: 1.palabra\n"},
      {"1234. año", "para: 1234. año\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PageBuilder p;
    p.line(100, c.line);
    EXPECT_EQ(show(render_page(p.page, kLevels, true)), c.expected);
  }
}

TEST(Layout, BulletAfterAnEmptyFirstWord) {
  // The first word is empty, so only the raw text says "bullet, blank".
  PageBuilder p;
  p.line(100, "x • uno dos");
  p.page.words[0].text = "";
  EXPECT_EQ(show(render_page(p.page, kLevels, true)), "bullet: - uno dos\n");
}

TEST(Layout, ParagraphsAndContinuations) {
  PageBuilder p;
  // The first two lines reach 540 and the next starts 2 units below each, so they run on. The
  // third stops short, ends a sentence and has 26 units below it (160 - 134). The hyphen in
  // "pala-" is kept and joined with a space.
  p.full(100, "Una línea llena que sigue en la")
      .full(112, "siguiente, con guion al final de pala-")
      .line(124, "bra. Fin.")
      .line(160, "Otro párrafo.");
  EXPECT_EQ(show(render_page(p.page, kLevels, true)),
            "para: Una línea llena que sigue en la siguiente, con guion al final de pala- bra. "
            "Fin.\npara: Otro párrafo.\n");
}

TEST(Layout, ContinuationRules) {
  // These 58 characters end at x = 340, well short of 540, so the join rests on the length and the
  // missing full stop rather than on reaching the right edge.
  const std::string hanging = "una línea sin punto final que pasa de los cuarenta y cinco";
  struct Case {
    const char* what;
    PageBuilder page;
    const char* expected;
  };
  // Chained calls return a reference to the temporary builder, so std::move is what moves its page
  // into the case instead of copying it.
  std::vector<Case> cases;
  cases.push_back({"a short line ending a sentence does not continue",
                   std::move(PageBuilder().line(100, "Corta.").line(112, "Otra.")),
                   "para: Corta.\npara: Otra.\n"});
  cases.push_back({"a long line without closing punctuation hangs",
                   std::move(PageBuilder().line(100, hanging).line(112, "sigue")),
                   "para: una línea sin punto final que pasa de los cuarenta y cinco sigue\n"});
  // Both lines are full width; the gap of 12 (122 - 110) is what parts them, where a gap of 2
  // joins.
  cases.push_back({"too far below", std::move(PageBuilder().full(100, "llena").full(122, "lejos")),
                   "para: llena\npara: lejos\n"});
  // Here and in the next case the gap is 1 unit and the lines are full, leaving the size
  // difference to decide: 0.5 joins, 0.75 does not.
  cases.push_back({"sizes 0.75 apart", std::move(PageBuilder().full(100, "a", 10).full(111, "b", 10.75)),
                   "para: a\npara: b\n"});
  cases.push_back({"sizes 0.5 apart", std::move(PageBuilder().full(100, "a", 10).full(111, "b", 10.5)),
                   "para: a b\n"});
  cases.push_back({"contents leader never joins",
                   std::move(PageBuilder().full(100, "Introducción ........ 3").full(112, "Métodos ....... 7")),
                   "para: Introducción ........ 3\npara: Métodos ....... 7\n"});
  cases.push_back({"letter-spaced line never joins",
                   std::move(PageBuilder().full(100, "E M P R E S A").full(112, "texto normal")),
                   "para: E M P R E S A\npara: texto normal\n"});
  cases.push_back({"four tokens are not letter-spaced",
                   std::move(PageBuilder().full(100, "A B C D").full(112, "sigue")),
                   "para: A B C D sigue\n"});
  cases.push_back({"a list item takes its wrapped line",
                   std::move(PageBuilder().full(100, "• elemento largo").line(112, "que sigue")),
                   "bullet: - elemento largo que sigue\n"});
  // Size 14.2 has no heading level, and it is close enough in size and position to continue a
  // 14-unit line. The block above being a heading is what stops the join.
  cases.push_back({"after a heading a continuing line starts a paragraph",
                   std::move(PageBuilder().full(100, "Título", 14).full(112, "texto", 14.2)),
                   "heading2: Título\npara: texto\n"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A full-width line far below sets the page's right edge.
    c.page.full(700, "pie");
    // The footer sits too far down to join anything, so it adds one last paragraph to each
    // expected text.
    EXPECT_EQ(show(render_page(c.page.page, kLevels, true)), std::string(c.expected) + "para: pie\n");
  }
}

TEST(Layout, TablesTakeTheirWords) {
  PageBuilder p;
  // The words are stored as Antes, a, b, 1, 2, Después, so indexes 1 to 4 below are the cells.
  p.line(100, "Antes");
  p.line(200, "a b");
  p.line(220, "1 2");
  p.line(300, "Después");
  // Position the four cell words in two columns.
  p.page.words[1].x0 = 100, p.page.words[1].x1 = 110;
  p.page.words[2].x0 = 200, p.page.words[2].x1 = 210;
  p.page.words[3].x0 = 100, p.page.words[3].x1 = 110;
  p.page.words[4].x0 = 200, p.page.words[4].x1 = 210;
  Table t;
  t.bbox = {90, 195, 300, 235};
  t.rows = {{"a", "b"}, {"1", "2"}};
  Table box;  // a bordered text box: refused, its words stay text
  box.bbox = {60, 95, 400, 115};
  box.rows = {{"Antes"}};
  // The refused box comes first, which shows that refusing one table does not keep a later one
  // from being accepted.
  p.page.tables = {box, t};
  const auto blocks = render_page(p.page, kLevels, true);
  // Tables come before the text blocks in the result, even though "Antes" is higher on the page:
  // the order returned is not reading order.
  EXPECT_EQ(show(blocks),
            "table: | a | b |\n| --- | --- |\n| 1 | 2 |\npara: Antes\npara: Después\n");
  EXPECT_EQ(blocks[0].top, 195);
  EXPECT_EQ(blocks[0].bottom, 235);
  EXPECT_EQ(blocks[0].rel_top, 195.0 / 800);
  // With tables turned off the cells are plain lines. The row "a b" ends at 210, the rightmost
  // point on this page, and the next row is 10 units below, so the two join.
  EXPECT_EQ(show(render_page(p.page, kLevels, false)),
            "para: Antes\npara: a b 1 2\npara: Después\n");

  // Every word inside accepted tables: only the tables remain.
  Page only;
  only.height = 800;
  only.words = {p.page.words[1], p.page.words[2], p.page.words[3], p.page.words[4]};
  only.tables = {t};
  EXPECT_EQ(show(render_page(only, kLevels, true)), "table: | a | b |\n| --- | --- |\n| 1 | 2 |\n");
  EXPECT_TRUE(render_page(Page(), kLevels, true).empty());
}

TEST(Layout, RelativeTopAndMissingHeight) {
  PageBuilder p;
  p.line(400, "medio");
  auto blocks = render_page(p.page, kLevels, true);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].rel_top, 0.5);
  EXPECT_EQ(blocks[0].top, 400);
  EXPECT_EQ(blocks[0].bottom, 410);
  // A height of zero cannot be divided by, so the relative top falls back to the plain top, 400.
  p.page.height = 0;
  EXPECT_EQ(render_page(p.page, kLevels, true)[0].rel_top, 400);
}

TEST(Layout, LetterSpacingAndLeaders) {
  // At least five tokens are needed, and 70% of them must be single characters: 7 of 10 passes, 6
  // of 10 does not. The accented vowels take two bytes each in UTF-8, so characters are counted,
  // not bytes.
  EXPECT_FALSE(spaced_out("A B C D"));
  EXPECT_TRUE(spaced_out("A B C D E"));
  EXPECT_TRUE(spaced_out("A B C D EF"));             // 4 of 5 single
  EXPECT_TRUE(spaced_out("a b c d e f g hh ii jj"));  // exactly 70%
  EXPECT_FALSE(spaced_out("a b c d e f hh ii jj kk"));
  EXPECT_TRUE(spaced_out("á é í ó ú"));
  // A leader is four or more dots followed by digits that end the line, trailing blanks aside.
  EXPECT_TRUE(has_contents_leader("Capítulo 1 .... 12"));
  EXPECT_TRUE(has_contents_leader("Capítulo 1....12  "));
  EXPECT_FALSE(has_contents_leader("Capítulo 1 ... 12"));
  EXPECT_FALSE(has_contents_leader("Capítulo ...... 12a"));
  EXPECT_FALSE(has_contents_leader("...... "));
  // Long runs of dots guard the cost: a matcher that started again at each dot would take about 5
  // billion steps on 100,000 of them.
  EXPECT_TRUE(has_contents_leader(std::string(100000, '.') + "1"));
  EXPECT_FALSE(has_contents_leader(std::string(100000, '.')));
}

TEST(Layout, RoundTenth) {
  // 10.25 and 11.25 are exact in binary, so they are true ties and go to the even digit. 10.35 and
  // 10.45 are stored slightly below their decimal form and round down; multiplying by 10 first
  // would turn 10.35 into exactly 103.5 and lose that.
  EXPECT_EQ(round_tenth(10.25), 10.2);
  EXPECT_EQ(round_tenth(11.25), 11.2);
  EXPECT_EQ(round_tenth(10.35), 10.3);
  EXPECT_EQ(round_tenth(10.45), 10.4);
  EXPECT_EQ(round_tenth(9.96), 10.0);
  EXPECT_EQ(round_tenth(12), 12);
}

}  // namespace
}  // namespace tolvane::converters::pdf
