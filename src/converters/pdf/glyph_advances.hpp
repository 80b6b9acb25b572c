// Glyph advances lent to MuPDF's advance cache.
//
// The structured-text device takes each character's width from the font's
// advance of its glyph. MuPDF answers from a cache that it fills 256 glyphs
// at a time through FreeType, so a full font program of which a page draws a
// few dozen glyphs pays for hundreds, and a font without quick metrics (CFF)
// has the outline of every one of those glyphs loaded. We keep instead the
// advances of the glyphs actually drawn, each asked of MuPDF by itself, and
// lend MuPDF the blocks of its cache for the length of one text call: it finds
// the values it would have computed and computes nothing. Afterwards the
// cache is as it was, so nothing else in MuPDF can meet a block of ours.
// The cache's shape (an array of blocks of 256 floats) is MuPDF 1.21's.
#pragma once

#include <unordered_map>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

namespace tolvane::converters::pdf {

// The advances of one document's fonts, kept for as long as the document is
// open (each font is kept alive with them).
class Advances {
 public:
  explicit Advances(fz_context* ctx) : ctx_(ctx) {}
  ~Advances();
  Advances(const Advances&) = delete;
  Advances& operator=(const Advances&) = delete;

  // Fills the cache blocks `text` needs; false when nothing was lent (MuPDF
  // then computes as usual).
  bool lend(const fz_text* text) noexcept;
  // Takes the lent blocks out of MuPDF's cache again, and the block array
  // where it was ours and MuPDF has put nothing of its own in it meanwhile.
  void give_back() noexcept;

 private:
  struct Lent {
    fz_font* font;
    int block;  // -1: the block array itself
  };

  float* values_of(fz_font* font);
  bool lend_glyph(fz_font* font, float* mine, int gid);

  fz_context* ctx_;
  std::unordered_map<fz_font*, std::vector<float>> values_;
  std::vector<Lent> lent_;
  fz_font* last_font_ = nullptr;
  float* last_values_ = nullptr;
};

}  // namespace tolvane::converters::pdf
