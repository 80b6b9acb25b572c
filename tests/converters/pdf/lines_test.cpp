// Words to lines, and lines to inline Markdown with emphasis from font names.
#include "converters/pdf/lines.hpp"

#include <gtest/gtest.h>

namespace tolvane::converters::pdf {
namespace {

Word word(std::string text, std::string font = "Helvetica", double x0 = 0, double top = 0) {
  Word w;
  w.text = std::move(text);
  w.fontname = std::move(font);
  w.x0 = x0;
  w.x1 = x0 + 10;
  w.top = top;
  w.bottom = top + 10;
  w.size = 10;
  return w;
}

TEST(FontNames, StyleTests) {
  struct Case {
    const char* name;
    bool bold, italic, mono;
  };
  const Case cases[] = {
      {"", false, false, false},
      {"Helvetica", false, false, false},
      {"Helvetica-Bold", true, false, false},
      {"ABCDEF+Arial,BoldItalic", true, true, false},
      {"TimesNewRomanPS-BoldItalicMT", true, true, false},
      {"Roboto-Black", true, false, false},
      {"OpenSans-SemiBold", true, false, false},
      {"Lato-Heavy", true, false, false},
      {"Minion-Bd", true, false, false},
      {"Minion,Bd", true, false, false},
      {"Minion-BdIt", false, false, false},  // the short marks need a boundary after them
      {"Minion,It", false, true, false},
      {"Minion-Bd_2", false, false, false},  // "_", digits and letters beyond ASCII are word characters
      {"Minion-Bd2", false, false, false},
      {"Minion-It\u00f1", false, false, false},
      {"Minion-It.Alt", false, true, false},
      {"Minion-BD,It", true, true, false},
      {"Minion-It", false, true, false},
      {"Helvetica-Oblique", false, true, false},
      {"Courier-BoldOblique", true, true, true},
      {"Consolas", false, false, true},
      {"DejaVuSansMono", false, false, true},
      {"FiraCode-Regular", false, false, true},
      {"SourceCodePro-It", false, true, true},
      {"LucidaConsole", false, false, true},
      {"Menlo-Regular", false, false, true},
      {"Inconsolata", false, false, true},
      {"Bitter", false, false, false},  // "it" inside a word is not the mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_bold(c.name), c.bold);
    EXPECT_EQ(is_italic(c.name), c.italic);
    EXPECT_EQ(is_mono(c.name), c.mono);
  }
}

TEST(EscapeInline, Cases) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a*b", "a\\*b"},
      {"back\\slash", "back\\\\slash"},
      {"one_underscore", "one_underscore"},
      {"_edge", "_edge"},           // a single underscore never opens anything
      {"a_b_c", "a_b_c"},           // both between letters
      {"_x_", "\\_x\\_"},
      {"a__b", "a\\_\\_b"},
      {"user@mail.com", "user@mail.com"},
      {"http://a.b/x_y_*", "http://a.b/x_y_*"},
      {"WWW.a_b_.com", "WWW.a_b_.com"},
      {"xwww.a_b_", "xwww.a_b\\_"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_inline(c.in), c.out) << c.in;
}

TEST(WordsToLines, GroupsByTopThenX) {
  std::vector<Word> words{word("c", "F", 50, 100.0), word("a", "F", 10, 101.0),
                          word("next", "F", 10, 120), word("b", "F", 30, 99.0)};
  const auto lines = words_to_lines(words);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(plain(lines[0]), "a b c");
  EXPECT_EQ(plain(lines[1]), "next");
}

TEST(WordsToLines, ToleranceIsMeasuredFromTheLinesFirstWord) {
  // 2.5 below the first word still joins; 2.6 below starts a new line.
  auto lines = words_to_lines({word("a", "F", 0, 10), word("b", "F", 20, 12.5)});
  ASSERT_EQ(lines.size(), 1u);
  lines = words_to_lines({word("a", "F", 0, 10), word("b", "F", 20, 12.6)});
  ASSERT_EQ(lines.size(), 2u);
  // Buckets round half to even: 6.25 -> 2 and 8.75 -> 4, so the word at
  // 6.25 is placed first and the other joins its line.
  lines = words_to_lines({word("late", "F", 0, 8.75), word("early", "F", 5, 6.25)});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(plain(lines[0]), "late early");
  // The first word of a line is the first one placed, not the leftmost.
  lines = words_to_lines({word("x", "F", 0, 12.4), word("y", "F", 10, 10.1), word("z", "F", 20, 14.9)});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(plain(lines[0]), "x y");  // z is 4.8 below y, the line's first word
  EXPECT_EQ(plain(lines[1]), "z");
  EXPECT_TRUE(words_to_lines({}).empty());
}

TEST(LineToMarkdown, RunsAndEmphasis) {
  struct Case {
    const char* what;
    std::vector<Word> words;
    const char* markdown;
    const char* heading;
  };
  const Case cases[] = {
      {"plain", {word("uno"), word("dos")}, "uno dos", "uno dos"},
      {"bold, plain, bold",
       {word("A", "X-Bold"), word("b"), word("C", "X-Bold"), word("D", "X-Bold")},
       "**A** b **C D**", "A b C D"},
      {"bold italic behind a subset prefix", {word("x", "ABCDEF+Font-BoldItalic")}, "***x***", "x"},
      {"italic", {word("x", "Times-Italic")}, "*x*", "x"},
      {"bold monospace is code only", {word("x", "Courier-Bold")}, "`x`", "`x`"},
      {"asterisk plain and in code", {word("a*b"), word("a*b", "Courier")}, "a\\*b `a*b`",
       "a\\*b `a*b`"},
      {"backslash plain and in code", {word("a\\b"), word("a\\b", "Courier")},
       "a\\\\b `a\\b`", "a\\\\b `a\\b`"},
      {"underscores in code", {word("_x_", "Courier")}, "`_x_`", "`_x_`"},
      {"absent font name", {word("x", "")}, "x", "x"},
      {"empty words", {word(""), word("", "X-Bold")}, "", ""},
      {"empty word between runs", {word("a", "X-Bold"), word(""), word("b", "X-Bold")},
       "**a** **b**", "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(line_to_markdown(c.words), c.markdown);
    EXPECT_EQ(line_to_markdown(c.words, false), c.heading);
  }
}

}  // namespace
}  // namespace tolvane::converters::pdf
