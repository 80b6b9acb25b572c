// Outlook's compressed RTF and the text and HTML inside RTF.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "general/rtf/rtf.hpp"

using tolvane::general::decompress_rtf;
using tolvane::general::rtf_encapsulates_html;
using tolvane::general::rtf_html;
using tolvane::general::rtf_text;

namespace {

// Taking a list of numbers lets the data hold zero bytes, at which a string built from a plain
// literal would end.
std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// Lowest byte first, the order of the header's number fields: 20 becomes 14 00 00 00.
std::string le32(std::uint32_t v) {
  return bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v >> 16 & 0xFF),
                static_cast<int>(v >> 24)});
}

}  // namespace

TEST(CompressedRtf, DecodesTheWorkedExamples) {
  // Back-references into the preset dictionary, and one that overlaps the
  // bytes it is writing.
  const std::string simple = bytes({0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75,
                                    0xf1, 0xc5, 0xc7, 0xa7, 0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67,
                                    0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09,
                                    0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f,
                                    0xa0});
  // The first header field, 0x2d = 45, counts the bytes after itself (49 in all), and the second,
  // 0x2b = 43, is the length of the decoded text.
  EXPECT_EQ(decompress_rtf(simple), "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
  const std::string overlapping = bytes({0x1a, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46,
                                         0x75, 0xe2, 0xd4, 0x4b, 0x51, 0x41, 0x00, 0x04, 0x20, 0x57, 0x58,
                                         0x59, 0x5a, 0x0d, 0x6e, 0x7d, 0x01, 0x0e, 0xb0});
  // Flag byte 0x41 marks items 0 and 6 as references. The first copies "{\rtf1" from the preset
  // dictionary, and five literals add " WXYZ", with W at position 214. Then 0d 6e means offset
  // 214, length 14 + 2 = 16, though only four bytes are there yet: the copy must go byte by byte
  // to read what it has just written. The last reference, 0e b0, points at the write position
  // itself (235), which ends the stream.
  EXPECT_EQ(decompress_rtf(overlapping), "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}");
}

TEST(CompressedRtf, TakesUncompressedStreamsAsTheyAre) {
  const std::string rtf = "{\\rtf1 hola}";
  // The first size covers the 12 header bytes after it plus the text, here 12 + 12 = 24.
  EXPECT_EQ(decompress_rtf(le32(static_cast<std::uint32_t>(rtf.size() + 12)) + le32(rtf.size()) + "MELA" +
                           le32(0) + rtf),
            rtf);
}

TEST(CompressedRtf, RefusesUnknownHeadersAndStopsAtTheData) {
  EXPECT_THROW(decompress_rtf("corto"), std::runtime_error);
  // The first size is right (12 + 8 = 20), so the unknown "ABCD" mark is what gets refused.
  EXPECT_THROW(decompress_rtf(le32(20) + le32(10) + "ABCD" + le32(0) + "xxxxxxxx"), std::runtime_error);
  // Data cut short, and a header announcing far more than there is: what
  // was decoded, never more than announced.
  const std::string cut = le32(1000) + le32(1000) + "LZFu" + le32(0) + bytes({0x00}) + "abc";
  // The zero flag byte promises eight literals, but only three follow.
  EXPECT_EQ(decompress_rtf(cut), "abc");
  const std::string capped = le32(100) + le32(2) + "LZFu" + le32(0) + bytes({0x00}) + "abcdefgh";
  // All eight literals are present, but the header announces two bytes of output.
  EXPECT_EQ(decompress_rtf(capped), "ab");
}

TEST(RtfText, KeepsTheTextAndLeavesTablesOfFontsAndStylesOut) {
  struct Case {
    const char* rtf;
    const char* text;
  } cases[] = {
      {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;}\pard Hola\par mundo\par})",
       "Hola\nmundo\n"},
      {R"({\rtf1\ansi\ansicpg1252 caf\'e9\tab fin})", "café\tfin"},
      {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", "При"},
      {R"({\rtf1 \u8364?5 y \uc2\u8364\'80\'806})", "€5 y €6"},
      {R"({\rtf1 \u-10179?\u-8704?})", "\U0001F600"},
      {R"({\rtf1{\*\generator Riched20;}texto{\*\unknown nada}\{llaves\}\\})", "texto{llaves}\\"},
      {R"({\rtf1 a\~b\emdash c\lquote d\rquote})", "a\u00A0b\u2014c\u2018d\u2019"},
      {R"({\rtf1 {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt enlace}}})", "enlace"},
  };
  for (const auto& c : cases) EXPECT_EQ(rtf_text(c.rtf), c.text) << c.rtf;
}

TEST(RtfText, SurvivesHostileNesting) {
  // Recursing once per brace at this depth could exhaust the call stack.
  std::string deep(100000, '{');
  deep += "texto";
  deep += std::string(100000, '}');
  EXPECT_EQ(rtf_text(deep), "texto");
  // \bin announces more raw bytes than remain; the skip has to stop at the end of the input, and
  // "abc" counts as binary data.
  EXPECT_EQ(rtf_text("{\\rtf1 \\bin999999 abc"), "");
  EXPECT_EQ(rtf_text("\\"), "");
  // With a single hex digit there is no byte to decode, so the digit stays as text.
  EXPECT_EQ(rtf_text("{\\rtf1 \\'e"), "e");
}

TEST(RtfHtml, UnwrapsTheHtmlOutlookWrapped) {
  const std::string rtf =
      R"({\rtf1\ansi\ansicpg1252\fromhtml1 \deff0{\fonttbl{\f0\fswiss Arial;}})"
      R"({\*\htmltag19 <html>}{\*\htmltag34 <body>}\htmlrtf {\htmlrtf0 Texto \'e9\htmlrtf }\htmlrtf0 )"
      R"({\*\htmltag84 <b>}negrita{\*\htmltag92 </b>}\htmlrtf \par\htmlrtf0 {\*\htmltag27 </body>})"
      R"({\*\htmltag27 </html>}})";
  EXPECT_TRUE(rtf_encapsulates_html(rtf));
  EXPECT_FALSE(rtf_encapsulates_html("{\\rtf1\\ansi hola}"));
  // Whatever stands between \htmlrtf and \htmlrtf0 is left out, including the \par, while the
  // htmltag groups supply the markup. \'e9 is decoded through code page 1252 into UTF-8.
  EXPECT_EQ(rtf_html(rtf), "<html><body>Texto é<b>negrita</b></body></html>");
}
