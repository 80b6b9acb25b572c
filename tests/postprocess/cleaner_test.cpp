// The layout-noise cleaner: runs of single-letter lines, letter-spaced lines
// and repeated contact lines go; code, table rows and comments are spared.
#include "postprocess/cleaner.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::postprocess {
namespace {

// Checks clean_markdown() on whole texts, one test for each kind of noise and one for line breaks
// and blanks, then es_letra_suelta() on single lines. The passes meet in one call, so an expected
// text shows the effect of all of them: lines are split, noise is dropped, empty lines collapse,
// and the text is trimmed and closed with one line feed. That is why even an empty input is
// expected to give "\n". Rows often put "Texto", "Antes" or "Fin" around the noise, so that a
// removal is told apart from the final trim.
struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

// Joins n copies of s byte by byte, so a multi-byte character stays whole; zero or a negative n
// gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Three letters make a run. Blank lines neither count nor end it, but any other line does: in
// "a\n1\nb\nc" the digit leaves runs of one and two, so all lines stay.
TEST(CleanMarkdown, RunsOfSingleLetterLines) {
  // Blank lines between removed letters are kept and then collapse, hence the one empty line
  // between "Texto" and "Fin". In the row with a backtick fence and tildes, "~~~" closes the
  // fence, so b, c and d are outside it and form a run of three.
  const Case cases[] = {
      {"empty text", "", "\n"},
      {"only blanks", " \n\t\n  ", "\n"},
      {"all noise", "a\nb\nc\n", "\n"},
      {"six letters together", "Texto\nA\nB\nC\nD\nE\nF\nFin", "Texto\nFin\n"},
      {"six letters with blank lines between them", "Texto\nA\n\nB\n\nC\n\nD\n\nE\n\nF\nFin",
       "Texto\n\nFin\n"},
      {"two letters stay", "Texto\nA\nB\nFin", "Texto\nA\nB\nFin\n"},
      {"a text line ends the run", "a\nb\nTexto\nc", "a\nb\nTexto\nc\n"},
      {"the run goes on after removing, then restarts",
       "a\nb\n\nc\nTexto\nd\ne", "Texto\nd\ne\n"},
      {"a digit is no letter and ends the run", "a\n1\nb\nc", "a\n1\nb\nc\n"},
      {"digits and punctuation stay", "1\n2\n3\n-\n.\n!", "1\n2\n3\n-\n.\n!\n"},
      {"letters of any script", "Texto\n\u03b1\n\u0436\n\u5b57", "Texto\n"},
      {"letters with blanks around them", "Texto\n  a \n\tb\n   c", "Texto\n"},
      {"a tab is no code indentation", "\ta\n\tb\n\tc", "\n"},
      {"inside fenced code", "```\na\nb\nc\n```", "```\na\nb\nc\n```\n"},
      // The final trim takes the first line's indentation with it.
      {"indented by four spaces", "    a\n    b\n    c", "a\n    b\n    c\n"},
      {"a protected line ends the run", "Texto\n    a\nb\nc", "Texto\n    a\nb\nc\n"},
      {"unclosed fence protects to the end", "```\na\nb\nc", "```\na\nb\nc\n"},
      {"tildes close a backtick fence", "```\na\n~~~\nb\nc\nd", "```\na\n~~~\n"},
      {"fence mark after leading blanks", "  ~~~python\na\nb\nc\n  ~~~",
       "~~~python\na\nb\nc\n  ~~~\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clean_markdown(c.input), c.expected);
  }
}

// A line needs at least six tokens, with enough of them one code point long. The boundary rows put
// the needed share above 6 of 10 and no higher than 7 of 10.
TEST(CleanMarkdown, LetterSpacedLines) {
  // The dash in "- H O L A S" brings five letters up to six tokens, so the line goes. The comment
  // row has six single tokens out of eight, enough to be removed by count, and stays because it is
  // a comment; the table row likewise stays in spite of its single-character cells.
  const Case cases[] = {
      {"eight single letters", "Antes\nT E X T O F I N\nDespu\u00e9s", "Antes\nDespu\u00e9s\n"},
      {"five tokens are too few", "Antes\nH O L A S\nDespu\u00e9s",
       "Antes\nH O L A S\nDespu\u00e9s\n"},
      {"seven of ten tokens single", "Antes\na b c d e f g hh ii jj\nDespu\u00e9s",
       "Antes\nDespu\u00e9s\n"},
      {"six of ten tokens single", "Antes\na b c d e f gg hh ii jj\nDespu\u00e9s",
       "Antes\na b c d e f gg hh ii jj\nDespu\u00e9s\n"},
      {"list dash counts as a token", "Antes\n- H O L A S\nDespu\u00e9s", "Antes\nDespu\u00e9s\n"},
      {"indented list item is code", "Antes\n    - H O L A S\nDespu\u00e9s",
       "Antes\n    - H O L A S\nDespu\u00e9s\n"},
      {"any one-character token counts", "Antes\n1 2 3 4 5 6\nDespu\u00e9s", "Antes\nDespu\u00e9s\n"},
      {"lengths are code points", "Antes\n\u00e1 \u00e9 \u00ed \u00f3 \u00fa \u00f1\nDespu\u00e9s",
       "Antes\nDespu\u00e9s\n"},
      {"Unicode blanks separate tokens", "Antes\na\u2003b\u2003c\u00a0d\u00a0e\u3000f\nDespu\u00e9s",
       "Antes\nDespu\u00e9s\n"},
      {"table row", "Antes\n| a | b | c | d | e | f |\nDespu\u00e9s",
       "Antes\n| a | b | c | d | e | f |\nDespu\u00e9s\n"},
      {"comment", "Antes\n<!-- a b c d e f -->\nDespu\u00e9s",
       "Antes\n<!-- a b c d e f -->\nDespu\u00e9s\n"},
      {"fenced code", "```\na b c d e f\n```", "```\na b c d e f\n```\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clean_markdown(c.input), c.expected);
  }
}

// Three equal contact lines are needed before the later ones go. What counts as contact text is
// shown by the rows: an address, a web prefix in any case, an international number or one of the
// symbols. A plain "Tel. 300 123 4567" is not enough, and a table row is spared even with an
// address in it.
TEST(CleanMarkdown, RepeatedContactLinesKeepTheFirst) {
  struct ContactCase {
    std::string line;
    // When false, all three copies must come back unchanged.
    bool deduplicated;
  };
  const ContactCase cases[] = {
      {"info@empresa.com", true},
      {"Visite WWW.EMPRESA.COM", true},
      {"Web: HTTP://EMPRESA.COM", true},
      {"Tel. +57 300 123 4567", true},
      {"\U0001F4DE 300 123 4567", true},
      {"\u2709 contacto", true},
      {"\U0001F310 empresa", true},
      {"Tel. 300 123 4567", false},
      {"# Cap\u00edtulo", false},
      {"| info@empresa.com |", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string x = c.line;
    // The copies are kept apart by "uno" and "dos", so the repeats need not be adjacent to be
    // found.
    EXPECT_EQ(clean_markdown(x + "\nuno\n" + x + "\ndos\n" + x),
              c.deduplicated ? x + "\nuno\ndos\n" : x + "\nuno\n" + x + "\ndos\n" + x + "\n");
    // Two occurrences are not enough.
    EXPECT_EQ(clean_markdown(x + "\nuno\n" + x), x + "\nuno\n" + x + "\n");
  }
}

TEST(CleanMarkdown, ContactLinesCompareTrimmedText) {
  // 200 code points (far more bytes): still short enough to count as a footer.
  const std::string line200 = "x@y.com " + repeat("\u00f1", 192);
  // The address and its blank are 8 code points and the repeated letter adds 192, so line200 has
  // 200 code points in 392 bytes. One more letter is over the limit and all copies stay.
  const std::string line201 = line200 + "\u00f1";
  // Lines are compared without their outer blanks, yet the copy that stays keeps its indentation.
  // Unlike the two letter passes, this one also works inside fences and comments.
  const Case cases[] = {
      {"the first keeps its own indentation",
       "Texto\n  info@a.com\nuno\ninfo@a.com   \ndos\n\tinfo@a.com",
       "Texto\n  info@a.com\nuno\ndos\n"},
      {"200 characters once trimmed",
       "Texto\n  " + line200 + "  \nuno\n" + line200 + "\ndos\n" + line200,
       "Texto\n  " + line200 + "\nuno\ndos\n"},
      {"201 characters",
       "Texto\n" + line201 + "\nuno\n" + line201 + "\ndos\n" + line201,
       "Texto\n" + line201 + "\nuno\n" + line201 + "\ndos\n" + line201 + "\n"},
      {"fenced code is not spared", "```\nwww.a.com\nwww.a.com\nwww.a.com\n```",
       "```\nwww.a.com\n```\n"},
      {"comments are not spared",
       "<!-- ver info@a.com -->\nuno\n<!-- ver info@a.com -->\n<!-- ver info@a.com -->",
       "<!-- ver info@a.com -->\nuno\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clean_markdown(c.input), c.expected);
  }
}

TEST(CleanMarkdown, LineBreaksAndWhitespace) {
  // The first literal is split after the \x escapes because such an escape takes in all hex digits
  // that follow: "\x1dDiez" would read the "D" as part of the number. The row with U+2028 needs
  // lines to be split before letters are counted, or a, b and c would never be seen as three
  // lines.
  const Case cases[] = {
      {"every line separator",
       "Uno\r\nDos\rTres\u2028Cuatro\fCinco\vSeis\u0085Siete\u2029Ocho\x1c"
       "Nueve\x1d"
       "Diez\x1e"
       "Once",
       "Uno\nDos\nTres\nCuatro\nCinco\nSeis\nSiete\nOcho\nNueve\nDiez\nOnce\n"},
      {"CR LF is one break, LF CR two", "Uno\r\n\r\nDos\n\rTres", "Uno\n\nDos\n\nTres\n"},
      {"letters cut at U+2028 and form feeds", "Texto\u2028a\u2028b\fc", "Texto\n"},
      {"empty lines collapse to one", "Uno\n\n\n\nDos", "Uno\n\nDos\n"},
      {"lines of blanks become empty", "Uno\n   \n \t \n\nDos", "Uno\n\nDos\n"},
      {"trailing blanks and hard breaks go", "Uno  \nDos\u00a0\nTres\x1f", "Uno\nDos\nTres\n"},
      {"collapsing reaches into fenced code", "```\nx\n\n\n\ny   \n```", "```\nx\n\ny\n```\n"},
      {"whole text trimmed, one final line feed", "\n\n   T\u00edtulo\n\nTexto\n\n\n",
       "T\u00edtulo\n\nTexto\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clean_markdown(c.input), c.expected);
  }
}

// The test is on code points and their letter category, not on bytes or looks: a two-byte letter
// passes, while a Roman numeral sign or a superscript digit does not.
TEST(EsLetraSuelta, OneLetterOnceTrimmed) {
  struct LetterCase {
    std::string linea;
    bool expected;
  };
  const LetterCase cases[] = {
      {"a", true},
      {"Z", true},
      {"  a\t", true},
      {"a\u00a0", true},
      {"\u00f1", true},          // composed letter: one code point
      {"\u03a9", true},          // Greek
      {"\u0436", true},          // Cyrillic
      {"\u5b57", true},          // ideograph
      {"\u01c5", true},          // title-case letter
      {"\u02b0", true},          // modifier letter
      {"", false},
      {"   ", false},
      {"ab", false},
      {"a b", false},
      {"e\u0301", false},        // letter plus combining accent: two code points
      {"1", false},
      {"\u00b2", false},         // a number, not a letter
      {"\u216b", false},         // letter-like Roman numeral is a number
      {".", false},
      {"-", false},
      {"\U0001F4DE", false},
  };
  for (const auto& c : cases) {
    // The quotes make inputs of blanks or nothing visible in a failure message.
    SCOPED_TRACE("\"" + c.linea + "\"");
    EXPECT_EQ(es_letra_suelta(c.linea), c.expected);
  }
}

}  // namespace
}  // namespace tolvane::postprocess
