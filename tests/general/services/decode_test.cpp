/*
 * Checks that decode_text turns bytes in an undeclared encoding into UTF-8, whether the evidence
 * is valid UTF-8, a byte order mark, the look of the text or nothing beyond a Windows-1252
 * fallback.
 */
#include "general/services/decode.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../../support/encode.hpp"

namespace g = tolvane::general;
using tolvane::testing::encode;

namespace {

const std::string kSpanish =
    "El año pasado la señal de corrección fue “buena”: el parámetro max_retry_count "
    "quedó en 3 y la opción de configuración, según el índice, no cambió.\n";

const std::string kRussian =
    "Мой дядя самых честных правил,\nКогда не в шутку занемог,\n"
    "Он уважать себя заставил\nИ лучше выдумать не мог.\n"
    "Его пример другим наука;\nНо, боже мой, какая скука\n"
    "С больным сидеть и день и ночь,\nНе отходя ни шагу прочь!\n";

TEST(DecodeText, Utf8IsTakenAsItStands) {
  EXPECT_EQ(g::decode_text(kSpanish), kSpanish);
  EXPECT_EQ(g::decode_text(""), "");
  EXPECT_EQ(g::decode_text("a\r\nb\0c"), "a\r\nb\0c");
}

TEST(DecodeText, ByteOrderMarksDecideAndAreDropped) {
  EXPECT_EQ(g::decode_text("\xEF\xBB\xBF" + kSpanish), kSpanish);
  EXPECT_EQ(g::decode_text("\xEF\xBB\xBF"), "");
  EXPECT_EQ(g::decode_text(encode("\uFEFF" + kSpanish, "UTF-16LE")), kSpanish);
  EXPECT_EQ(g::decode_text(encode("\uFEFF" + kRussian, "UTF-16BE")), kRussian);
  // The UTF-32LE mark, FF FE 00 00, begins with the UTF-16LE one, so the longer must be tested
  // first.
  EXPECT_EQ(g::decode_text(encode("\uFEFFñ𝄞", "UTF-32LE")), "ñ𝄞");
  EXPECT_EQ(g::decode_text(encode("\uFEFFñ𝄞", "UTF-32BE")), "ñ𝄞");
  // A UTF-8 mark followed by broken bytes: the mark is believed, the bytes
  // repaired.
  EXPECT_EQ(g::decode_text("\xEF\xBB\xBF" "a\xFF"), "a\uFFFD");
  // An odd byte at the end of UTF-16 is not lost in silence.
  EXPECT_EQ(g::decode_text(std::string("\xFF\xFE" "a\0b", 5)), "a\uFFFD");
}

TEST(DecodeText, LegacyEncodingsAreDetected) {
  EXPECT_EQ(g::decode_text(encode(kSpanish, "windows-1252")), kSpanish);
  // The same text in two Cyrillic code pages: bytes valid in both have to be told apart by which
  // reading looks like Russian.
  EXPECT_EQ(g::decode_text(encode(kRussian, "ibm866")), kRussian);
  EXPECT_EQ(g::decode_text(encode(kRussian, "windows-1251")), kRussian);
}

TEST(DecodeText, ShortOrUndetectableLatinTextReadsAsWindows1252) {
  EXPECT_EQ(g::decode_text("caf\xE9"), "café");
  // The literal is split because a hex escape takes in all the hex digits that follow, and "a" is
  // one.
  EXPECT_EQ(g::decode_text("\x93" "a\x94"), "“a”");
}

}  // namespace
