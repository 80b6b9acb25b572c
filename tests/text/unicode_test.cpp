/*
 * Pins down the text layer's Unicode behaviour, from single characters up to whole strings.
 * Character classes and UTF-8 decoding come first, then repair, escaping, trimming, lower-casing
 * and splitting. Most tests are tables of input and expected output, with a trace naming the
 * failing row. Long-text line splitting is instead compared with a slow reference built on the
 * same decoder and break test.
 */
#include "text/unicode.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace t = tolvane::text;

namespace {

std::string utf8(char32_t c) {
  std::string s;
  t::append_utf8(s, c);
  return s;
}

TEST(CharacterClasses, AgreeWithUnicodeCategories) {
  struct Case {
    char32_t c;
    bool space, letter, number, word, digit;
  };
  const Case cases[] = {
      {U' ', true, false, false, false, false},
      {U'\t', true, false, false, false, false},
      {0x1C, true, false, false, false, false},  // information separators count as blanks
      {0x1F, true, false, false, false, false},
      {0xA0, true, false, false, false, false},   // no-break space
      {0x180E, false, false, false, false, false}, // Mongolian vowel separator is no longer a blank
      {0x3000, true, false, false, false, false},
      {U'_', false, false, false, true, false},
      {U'a', false, true, false, true, false},
      {U'\u00f1', false, true, false, true, false},
      {U'\u03a9', false, true, false, true, false},  // Greek
      {U'\u4e2d', false, true, false, true, false},  // ideograph
      {U'5', false, false, true, true, true},
      {U'\u0663', false, false, true, true, true},   // Arabic-Indic three
      {U'\u2167', false, false, true, true, false},  // Roman numeral eight (Nl)
      {U'\u00bd', false, false, true, true, false},  // one half (No)
      {U'\u0301', false, false, false, false, false},  // combining accent
      {U'-', false, false, false, false, false},
      {0x11F04, false, true, false, true, false},  // Kawi letter, recent Unicode
  };
  for (const auto& c : cases) {
    // The cast makes the trace print the code point as a decimal number, so U+0663 appears as
    // 1635.
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(t::is_space(c.c), c.space);
    EXPECT_EQ(t::is_letter(c.c), c.letter);
    EXPECT_EQ(t::is_number(c.c), c.number);
    EXPECT_EQ(t::is_word_char(c.c), c.word);
    EXPECT_EQ(t::is_decimal_digit(c.c), c.digit);
    // Letter or number, which differs from a word character at the underscore: that one is a word
    // character but not alphanumeric.
    EXPECT_EQ(t::is_alnum(c.c), c.letter || c.number);
  }
}

TEST(Utf8, DecodesForwardAndBackward) {
  const std::string s = "a\u00f1\u20ac\U0001F4DEz";
  std::vector<char32_t> fwd;
  // The loop has no increment because next_cp moves i past the character it decodes: here through
  // 0, 1, 3, 6, 10 and 11.
  for (std::size_t i = 0; i < s.size();) fwd.push_back(t::next_cp(s, i));
  EXPECT_EQ(fwd, (std::vector<char32_t>{U'a', 0xF1, 0x20AC, 0x1F4DE, U'z'}));
  std::vector<char32_t> back;
  // prev_cp takes the index just past a character and moves it back to that character's start, so
  // the walk begins at the size and ends at 0.
  for (std::size_t i = s.size(); i > 0;) back.push_back(t::prev_cp(s, i));
  EXPECT_EQ(back, (std::vector<char32_t>{U'z', 0x1F4DE, 0x20AC, 0xF1, U'a'}));
  for (char32_t c : fwd) EXPECT_EQ(t::cp_at(utf8(c), 0), c);
  EXPECT_EQ(t::length(s), 5u);
}

TEST(Utf8, RepairReplacesEachInvalidByte) {
  struct Case {
    std::string in, out;
  };
  // U+FFFD, the replacement character, encoded in UTF-8.
  const std::string R = "\xEF\xBF\xBD";
  // One mark stands for each bad byte, not for each bad sequence: E2 82 lacks its third byte, so
  // both become marks and the "A" after them survives. Literals are split before letters such as
  // "b" because a hex escape would otherwise swallow them as digits.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xC3", R},                                  // cut short at the end
      {"\xE2\x82" "A", R + R + "A"},                // incomplete sequence: two bytes, two marks
      {"\xC0\x80", R + R},                          // overlong NUL
      {"\xED\xA0\x80", R + R + R},                  // encoded surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},          // above U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is a character
      {"\xC3\xB1\xF0\x9F\x93\x9E", "\xC3\xB1\xF0\x9F\x93\x9E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(t::repair_utf8(c.in), c.out);
    EXPECT_TRUE(t::is_valid_utf8(t::repair_utf8(c.in)));
    // Validity and repair must agree: a string is valid exactly when repair returns it unchanged.
    EXPECT_EQ(t::is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(Utf8, EscapeControlsKeepsALogLineOnOneLine) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"informe.docx", "informe.docx"},
      {"año – ñandú 日本.pdf", "año – ñandú 日本.pdf"},
      {"a\nb.docx", "a\\nb.docx"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0.txt", 8), "nul\\x00.txt"},
      {"\x1B[31mrojo\x7F", "\\x1B[31mrojo\\x7F"},
      {"v\vf\f", "v\\x0Bf\\x0C"},
      {"nel\xC2\x85ls\xE2\x80\xA8ps\xE2\x80\xA9", "nel\\x85ls\\u2028ps\\u2029"},
      {"roto\xFF", "roto\xEF\xBF\xBD"},
      {"C:\\nuevo", "C:\\nuevo"},  // a backslash itself is left as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(t::escape_controls(c.in), c.out);
  }
}

TEST(Strings, TrimUsesUnicodeWhitespace) {
  EXPECT_EQ(t::trim("  \t\u00a0x y\u3000\x1f\n"), "x y");
  EXPECT_EQ(t::trim_left("  x "), "x ");
  EXPECT_EQ(t::trim_right("  x \u2028"), "  x");
  EXPECT_EQ(t::trim(" \u00a0 "), "");
  EXPECT_TRUE(t::is_blank("\u2029 \x0c"));
  // A combining accent draws no box of its own but is not whitespace, so the string is not blank.
  EXPECT_FALSE(t::is_blank(" \u0301"));
}

// The result can differ from the input in byte length: U+0130 grows from two bytes to three, and
// the Kelvin sign shrinks from three to one. Sigma also depends on its position in the word, so
// mapping characters in isolation would not be enough.
TEST(Strings, LowerCaseUsesFullMappings) {
  EXPECT_EQ(t::to_lower("ABC www.X"), "abc www.x");
  EXPECT_EQ(t::to_lower("\u00c1RBOL \u00d1"), "\u00e1rbol \u00f1");
  EXPECT_EQ(t::to_lower("\u0130"), "i\u0307");       // one character becomes two
  EXPECT_EQ(t::to_lower("\u039f\u03a3"), "\u03bf\u03c2");  // final sigma
  EXPECT_EQ(t::to_lower("\u212a"), "k");             // Kelvin sign
}

TEST(Strings, SplitLinesAtEveryLineSeparator) {
  struct Case {
    std::string in;
    std::vector<std::string> lines;
  };
  // A break ends a line and does not open another, so "a\n" is one line and "\n" is one empty
  // line. CR LF counts once: in "a\r\r\nb" the first CR ends "a", and the following pair ends an
  // empty line.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\x0b" "b\x0c" "c\x1c" "d\x1d" "e\x1e" "f", {"a", "b", "c", "d", "e", "f"}},
      {"a\x1f" "b", {"a\x1f" "b"}},  // unit separator is a blank, not a break
      {"a\u0085b\u2028c\u2029d", {"a", "b", "c", "d"}},
      {"\n", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = t::split_lines(c.in);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.lines);
  }
}

// Lines are looked for eight bytes at a time; breaks and the bytes that
// only look like their start (no-break space C2 A0, dash E2 80 93, other
// controls) are found wherever they fall within the eight, as one byte at a
// time finds them.
TEST(Strings, SplitLinesOfLongTextsLikeByteByByte) {
  // The reference splitter: start marks the beginning of the current line and i the byte being
  // examined.
  const auto one_by_one = [](std::string_view s) {
    std::vector<std::string> lines;
    std::size_t start = 0, i = 0;
    while (i < s.size()) {
      const auto b = static_cast<unsigned char>(s[i]);
      // Every break begins with a byte below 0x20, with C2 (U+0085) or with E2 (U+2028 and
      // U+2029), so other bytes are passed over without decoding.
      if (b >= 0x20 && b != 0xC2 && b != 0xE2) {
        ++i;
        continue;
      }
      std::size_t j = i;
      const char32_t c = t::next_cp(s, j);
      if (!t::is_line_break(c)) {
        i = j;
        continue;
      }
      lines.emplace_back(s.substr(start, i - start));
      // Takes the LF of a CR LF pair along with the CR, otherwise an extra empty line would appear
      // between them.
      if (c == '\r' && j < s.size() && s[j] == '\n') ++j;
      start = i = j;
    }
    // After a final break start equals the size, so no empty last line is added.
    if (start < s.size()) lines.emplace_back(s.substr(start));
    return lines;
  };
  // The last two pieces are cut-off sequences. No piece starts with a continuation byte, so
  // joining can never complete them and they remain invalid input.
  const char* pieces[] = {"a", "texto de relleno ", "|", "\n", "\r", "\r\n", "\t", "\x1f", "\x0b",
                          "\u0085", "\u2028", "\u2029", "\u00a0", "\u2013", "\u00f1", "\xC2", "\xE2\x80"};
  // The fixed seed repeats the same strings on each run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(161226);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 120);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    for (int n = length(rng); n > 0; --n) s += pieces[pick(rng)];
    SCOPED_TRACE(s);
    auto got = t::split_lines(s);
    ASSERT_EQ(std::vector<std::string>(got.begin(), got.end()), one_by_one(s));
  }
}

TEST(Strings, SplitWhitespace) {
  // Neighbouring blanks form a single gap, and blanks at either end yield no empty pieces.
  auto got = t::split_whitespace(" a\u00a0 bb\t\u3000c ");
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()),
            (std::vector<std::string>{"a", "bb", "c"}));
  EXPECT_TRUE(t::split_whitespace(" \n ").empty());
}

}  // namespace
