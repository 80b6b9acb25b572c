// Escaping: one implementation, each producer's own rules. The first table
// shows where the producers differ on one input; the others pin each rule.
#include "markdown/escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::markdown {
namespace {

struct TextCase {
  const char* what;
  std::string input;
  std::string expected;
};

// Each row feeds one input to the four option sets; the columns after the input follow the order
// of the struct's fields: prose, word, html, pdf. escape_prose handles marks inside a line and
// marks that matter only where a line starts, so one row can exercise both.
TEST(Producers, EachKeepsItsOwnRules) {
  struct Case {
    const char* what;
    std::string input;
    std::string prose, word, html, pdf;
  };
  const Case cases[] = {
      {"asterisk: everyone", "a*b", "a\\*b", "a\\*b", "a\\*b", "a\\*b"},
      {"backslash before a letter: HTML leaves it", "a\\b", "a\\\\b", "a\\\\b", "a\\b", "a\\\\b"},
      {"backslash before punctuation", "a\\!", "a\\\\!", "a\\\\!", "a\\\\!", "a\\\\!"},
      {"backslash at the end", "x\\", "x\\\\", "x\\\\", "x\\\\", "x\\\\"},
      {"backticks: not the PDF converter", "`c`", "\\`c\\`", "\\`c\\`", "\\`c\\`", "`c`"},
      {"tags, references and strike-through: HTML only", "<b> & &amp; ~~x~~", "<b> & &amp; ~~x~~",
       "<b> & &amp; ~~x~~", "\\<b> & \\&amp; \\~~x\\~~", "<b> & &amp; ~~x~~"},
      {"a comparison is no tag", "a < b <3", "a < b <3", "a < b <3", "a < b <3", "a < b <3"},
      {"brackets outside a link", "[1]", "[1]", "[1]", "[1]", "[1]"},
      {"underscores: the selective rule everywhere", "_a_ y b_c", "\\_a\\_ y b_c", "\\_a\\_ y b_c",
       "\\_a\\_ y b_c", "\\_a\\_ y b_c"},
      {"heading", "# T\u00edtulo", "\\# T\u00edtulo", "\\# T\u00edtulo", "\\# T\u00edtulo", "# T\u00edtulo"},
      {"hashes alone: not the PDF converter", "#", "\\#", "\\#", "\\#", "#"},
      {"hashes before a no-break space: not HTML", "#\u00a0x", "\\#\u00a0x", "\\#\u00a0x", "#\u00a0x",
       "#\u00a0x"},
      {"seven hashes are no heading", "####### x", "####### x", "####### x", "####### x", "####### x"},
      {"indented quote: HTML words have no indentation", "  > cita", "  \\> cita", "  \\> cita",
       "  > cita", "  > cita"},
      {"ideographic space before a heading: Word only", "\u3000# x", "\u3000# x", "\u3000\\# x",
       "\u3000# x", "\u3000# x"},
      {"bullet: HTML only", "- item", "- item", "- item", "\\- item", "- item"},
      {"ordered item: HTML only, before the point", "1. uno", "1. uno", "1. uno", "1\\. uno", "1. uno"},
      {"rule of equals signs: HTML only", "===", "===", "===", "\\===", "==="},
      {"every line is protected", "a\n# b\n> c", "a\n\\# b\n\\> c", "a\n\\# b\n\\> c",
       "a\n\\# b\n\\> c", "a\n# b\n> c"},
  };
  for (const auto& c : cases) {
    // The trace adds the row's description to a failure message; EXPECT_EQ lets the loop go on, so
    // several rows can fail in one run.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(escape_prose(c.input, kProse), c.prose);
    EXPECT_EQ(escape_prose(c.input, kWord), c.word);
    EXPECT_EQ(escape_prose(c.input, kHtml), c.html);
    EXPECT_EQ(escape_prose(c.input, kPdf), c.pdf);
  }
}

TEST(Producers, WordEscapesBackslashesFirst) {
  // The input is a backslash, a backtick, an asterisk and two underscores, and each gains exactly
  // one backslash. If backslashes were escaped after the other characters, the ones just added
  // would be doubled as well.
  EXPECT_EQ(escape_inline("\\`*__", kWord), "\\\\\\`\\*\\_\\_");
}

TEST(Producers, HtmlImageTextEscapesBracketsAndBackslashesOnly) {
  // The lone backslash is doubled here even before a space, while asterisks and underscores pass
  // through, though kHtml escapes both in running text.
  EXPECT_EQ(escape_inline("a [b] \\ c *_x_*", kHtmlImageAlt), "a \\[b\\] \\\\ c *_x_*");
}

TEST(Producers, HtmlBracketsWhenTheReaderAsks) {
  // Only a copy is changed, so kHtml itself keeps leaving brackets alone, as the "[1]" row above
  // expects. With the flag set, unbalanced brackets are escaped too: each one is treated on its
  // own, without looking for its partner.
  EscapeOptions in_link = kHtml;
  in_link.brackets = true;
  EXPECT_EQ(escape_inline("a] [b", in_link), "a\\] \\[b");
}

TEST(LineStarts, WhereTheBackslashGoes) {
  // The function reports a line that needs no protection as npos, because 0 is a valid answer: it
  // means a backslash before the first character.
  constexpr std::size_t none = std::string_view::npos;
  struct Case {
    const char* line;
    // Points at one of the shared option sets instead of copying it; the loop dereferences it, so
    // each row must name one.
    const EscapeOptions* options;
    // A byte offset into the line, at which the backslash would go. "  ## x" gives 2, past the
    // indentation. "12) x" also gives 2, between the digits and the parenthesis, since Markdown
    // lets a backslash escape punctuation but not a digit. Nine digits and a point give 9, while
    // ten digits give none, as a list number has at most nine. "3.14" gives none because a digit
    // follows the point.
    std::size_t expected;
  };
  const Case cases[] = {
      {"  ## x", &kProse, 2},
      {"  ## x", &kWord, 2},
      {"  ## x", &kHtml, none},
      {"\t> q", &kProse, 1},
      {"\t> q", &kWord, 1},
      {"## x", &kPdf, none},
      {"   ", &kProse, none},
      {"", &kWord, none},
      {"####### x", &kProse, none},
      {"###### x", &kWord, 0},
      {"12) x", &kHtml, 2},
      {"123456789.", &kHtml, 9},
      {"1234567890. x", &kHtml, none},
      {"3.14", &kHtml, none},
      {"--", &kHtml, 0},
      {"-x", &kHtml, none},
      {"+", &kHtml, 0},
      {"===", &kHtml, 0},
      {"=== ", &kHtml, none},
      {"~~~", &kHtml, 0},
      {"~~", &kHtml, none},
      {"- item", &kProse, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(line_start_marker(c.line, *c.options), c.expected);
  }
}

TEST(LineStarts, LinesEndAtLineFeeds) {
  // The line feed at the end leaves an empty last line, which gets nothing added. In the second
  // input, lines one and three are empty and stay so, while lines two and four each get their own
  // backslash and no line feed is lost.
  EXPECT_EQ(protect_line_starts("x\n", kProse), "x\n");
  EXPECT_EQ(protect_line_starts("\n# a\n\n> b", kProse), "\n\\# a\n\n\\> b");
}

// The rows pin two conditions. A text with a single underscore is left alone, since nothing could
// close the emphasis. With two or more, an underscore is escaped unless both of its neighbours are
// alphanumeric: in "a_b c_" the first stands between letters and stays, while the second ends the
// text and is escaped.
TEST(Underscores, EscapesOnlyUnderscoresThatCouldOpenEmphasis) {
  const TextCase cases[] = {
      {"empty text", "", ""},
      {"no underscore", "texto normal", "texto normal"},
      {"single underscore inside a word", "snake_case", "snake_case"},
      {"single underscore at a word's edge", "_inicio", "_inicio"},
      {"single underscore at the end", "final_", "final_"},
      {"single underscore before digits", "Update_15082026", "Update_15082026"},
      {"two underscores inside a word", "a_b_c", "a_b_c"},
      {"technical name with digits", "Code_Table_22", "Code_Table_22"},
      {"both edges", "_x_", "\\_x\\_"},
      {"adjacent underscores see each other", "a__b", "a\\_\\_b"},
      {"dunder name", "__init__", "\\_\\_init\\_\\_"},
      {"only the edge one", "a_b c_", "a_b c\\_"},
      {"edges around a space", "a_ _b", "a\\_ \\_b"},
      {"next to emphasis marks", "*_a_*", "*\\_a\\_*"},
      {"Greek letters", "\u03b1\u03b2_\u03b3\u03b4_\u03b5", "\u03b1\u03b2_\u03b3\u03b4_\u03b5"},
      {"ideographs", "\u540d\u524d_\u5024_\u578b", "\u540d\u524d_\u5024_\u578b"},
      {"digits", "12_34_56", "12_34_56"},
      {"superscript digit counts as a number", "x\u00b2_y_z", "x\u00b2_y_z"},
      {"accented letters", "a\u00f1o_fiscal_versi\u00f3n", "a\u00f1o_fiscal_versi\u00f3n"},
      // Neighbours are read from the input: the backslash escaped earlier by
      // the converter is not alphanumeric, so the underscore after it is escaped.
      {"underscore after a backslash", "a\\_b_c", "a\\\\_b_c"},
      {"underscore before a dot", "f_a_.txt", "f_a\\_.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both functions run on the same rows, so a change to one that is not made to the other shows
    // up here.
    EXPECT_EQ(escapar_guiones_bajos(c.input), c.expected);
    EXPECT_EQ(escape_underscores(c.input), c.expected);
  }
}

TEST(Dollars, EveryDollarEscaped) {
  // Dollars are escaped one by one, whether or not they pair up: three in the input, three
  // backslashes in the result.
  EXPECT_EQ(escape_dollars("$5 y $x$"), "\\$5 y \\$x\\$");
  EXPECT_EQ(escape_dollars(""), "");
}

}  // namespace
}  // namespace tolvane::markdown
