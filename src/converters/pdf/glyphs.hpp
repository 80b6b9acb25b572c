// Characters as the extractor measures them, and the words and cell texts
// made from their positions. Nothing here knows MuPDF.
#pragma once

#include <cstdint>
#include <string>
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
};

// The tolerance, in page units, within which characters still belong to one
// word or one line.
inline constexpr float kWordTolerance = 3.0f;

// A float as the shortest decimal that reads back as that float, widened to
// double: 9.96f becomes 9.96, not 9.960000038146973. MuPDF measures in
// floats; the model's numbers then read as the PDF wrote them.
double widen(float f);

// Groups the characters into words: sorted into lines (tops within 3 units
// of the previous character's top, top to bottom) and each line left to
// right; a word ends at a blank, at a gap of more than 3 units, where the
// tops lie more than 3 apart, and where the font name or the size changes.
std::vector<Word> glyphs_to_words(const std::vector<Glyph>& glyphs,
                                  const std::vector<std::string>& fonts);

// The text of the given characters as a cell shows it: words as above,
// words of one line joined with blanks, lines with line feeds.
std::string glyphs_to_text(const std::vector<Glyph>& glyphs, const std::vector<std::string>& fonts);

}  // namespace tolvane::converters::pdf
