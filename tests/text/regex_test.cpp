#include "text/regex.hpp"

#include <gtest/gtest.h>

#include "text/unicode.hpp"

namespace t = tolvane::text;
using t::Regex;

namespace {

std::string utf8(char32_t c) {
  std::string s;
  t::append_utf8(s, c);
  return s;
}

// Patterns and the text layer must never disagree about a character, even
// where the pattern engine's Unicode tables are older than ICU's.
TEST(RegexClasses, AgreeWithTheTextLayerOnEveryCodePoint) {
  const Regex w("\\w"), d("\\d"), s("\\s"), nw("\\W"), b("a\\b");
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string ch = utf8(c);
    const bool word = t::is_word_char(c);
    if (w.full_match(ch) != word || nw.full_match(ch) == word ||
        d.full_match(ch) != t::is_decimal_digit(c) || s.full_match(ch) != t::is_space(c) ||
        b.match_at("a" + ch).has_value() != !word) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
      return;
    }
  }
}

// The bodies known in advance for common library versions must be exactly
// what ICU's and PCRE2's tables give on this machine.
TEST(RegexClasses, BodiesInUseMatchTheLibrariesTables) {
  const t::PatternClassBodies& in_use = t::pattern_class_bodies();
  const t::PatternClassBodies tables = t::pattern_class_bodies_from_tables();
  EXPECT_EQ(in_use.word, tables.word);
  EXPECT_EQ(in_use.digit, tables.digit);
  EXPECT_EQ(in_use.space, tables.space);
  EXPECT_EQ(Regex("\\w").compiled_pattern(), "[" + t::pattern_class_bodies().word + "]");
}

TEST(RegexClasses, RewriteInsideCharacterClasses) {
  const Regex angle("<[^>\\s]+>");
  EXPECT_TRUE(angle.full_match("<a.b>"));
  EXPECT_FALSE(angle.full_match("<a\x1f" "b>"));  // U+001F is a blank here
  EXPECT_FALSE(angle.full_match("<a\u00a0b>"));
  const Regex guard("(?<![\\w@])x");
  EXPECT_FALSE(guard.search("\u00f1x").has_value());
  EXPECT_TRUE(guard.search(" x").has_value());
  EXPECT_THROW(Regex("[\\W]"), t::RegexError);
  // Escaped brackets, POSIX classes and \Q..\E do not confuse the rewrite.
  EXPECT_TRUE(Regex("[\\]\\w]+").full_match("]a_"));
  EXPECT_TRUE(Regex("[[:digit:]\\s]+").full_match("1 2"));
  EXPECT_TRUE(Regex("\\Q\\w[\\E").full_match("\\w["));
  EXPECT_TRUE(Regex("a # [ not a class\n\\s b", Regex::kExtended).full_match("a b"));
}

TEST(Regex, SearchesFindAllAndReplace) {
  const Regex url("(?<![\\w@/])(https?://)(?<rest>\\S+)", Regex::kIgnoreCase);
  const std::string text = "ver HTTP://a.b y x/http://c.d y https://e.f";
  auto all = url.find_all(text);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].group(text), "HTTP://a.b");
  EXPECT_EQ(all[1].group(text, url.group_index("rest")), "e.f");
  EXPECT_EQ(url.replace_all(text, "<L>"), "ver <L> y x/http://c.d y <L>");
  EXPECT_EQ(url.group_count(), 2u);
  EXPECT_THROW(url.group_index("nope"), std::out_of_range);
}

TEST(Regex, LookBehindSeesTextBeforeTheStart) {
  const Regex r("(?<=a)b");
  EXPECT_TRUE(r.search("ab", 1).has_value());
  EXPECT_FALSE(r.match_at("cb", 1).has_value());
  EXPECT_TRUE(r.match_at("ab", 1).has_value());
}

TEST(Regex, EmptyMatchesAdvanceOneCharacter) {
  const Regex r("x*");
  EXPECT_EQ(r.replace_all("ab\u00f1xd", "-"), "-a-b-\u00f1--d-");
}

TEST(Regex, DotAllAndUnsetGroups) {
  EXPECT_TRUE(Regex("a.b", Regex::kDotAll).full_match("a\nb"));
  EXPECT_FALSE(Regex("a.b").full_match("a\nb"));
  const std::string s = "b";
  auto m = Regex("(a)?b").search(s);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->has(1));
  EXPECT_EQ(m->group(s, 1), "");
}

TEST(Regex, ErrorsSurfaceInsteadOfNoMatch) {
  EXPECT_THROW(Regex("(unclosed"), t::RegexError);
  // Catastrophic backtracking hits the engine's limit: an error, not "no match".
  const Regex bad("^(a|a)*$");
  EXPECT_THROW(bad.search(std::string(200, 'a') + "b"), t::RegexError);
  EXPECT_THROW(Regex("a").search("\xFF"), t::RegexError);
}

}  // namespace
