// Characters as the extractor measures them, and the words and cell texts
// made from their positions. Nothing here knows MuPDF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converters/pdf/page_model.hpp"

namespace tolvane::converters::pdf {

// One character with its box (page units, y downward) and its font, an index
// into the page's list of font names.
struct Glyph {
  char32_t c = 0;
  float x0 = 0;
  float x1 = 0;
  float top = 0;
  float bottom = 0;
  float size = 0;
  std::uint32_t font = 0;
  // Text that does not run left to right: the number of its line (from 1,
  // one per run of text along one baseline), and where the character
  // starts along that baseline and how far it advances. 0 for upright text.
  std::uint32_t turned_line = 0;
  float along = 0;
  float advance = 0;
};

// The tolerance, in page units, within which the tops of characters still
// belong to one word or one line.
inline constexpr float kWordTolerance = 3.0f;
// A horizontal gap wider than this share of the font size ends a word.
inline constexpr float kWordGap = 0.15f;
// A character drawn again, offset by less than this share of its width, is
// the same character (fake bold, shadows).
inline constexpr float kOverstrike = 0.5f;

// A float as the shortest decimal that reads back as that float, widened to
// double: 9.96f becomes 9.96, not 9.960000038146973. MuPDF measures in
// floats; the model's numbers then read as the PDF wrote them.
double widen(float f);

// What a character of Word's Symbol or Wingdings fonts means. Word writes
// them at private-use code points (U+F000 plus the font's own code): U+F0B7
// in Symbol is the bullet "•", U+F0A7 in Wingdings the small square "▪".
// Other characters, and other fonts, come back unchanged.
char32_t symbol_meaning(char32_t c, std::string_view fontname);

// Groups the characters, given in the page's drawing order, into words:
// sorted into lines (tops within 3 units of the previous character's top,
// top to bottom) and each line left to right; a word ends after a
// character the page drew right before a blank, at a gap wider than
// kWordGap sizes, where the tops lie more than 3 apart, and where the font
// name or the size changes. A character overstruck on itself counts once.
// Turned text (rotated, or at any angle) is read along its own baseline, in
// the order the characters were drawn: each of its lines gives words that
// all share the line's box, so that they stay one line in that order.
std::vector<Word> glyphs_to_words(const std::vector<Glyph>& glyphs,
                                  const std::vector<std::string>& fonts);

// The text of the given characters as a cell shows it: words as above,
// words of one line joined with blanks, lines with line feeds.
std::string glyphs_to_text(const std::vector<Glyph>& glyphs, const std::vector<std::string>& fonts);

}  // namespace tolvane::converters::pdf
