// The device a page is run through: one run feeds the text to MuPDF's
// structured-text device and the straight pieces of the drawn paths to a
// recorder, which the search for ruled tables reads. On the way, each text
// call has its glyph advances lent to the fonts (glyph_advances.hpp), and
// the characters are counted so that one text operator of millions of them
// cannot fill memory.
#pragma once

#include <cstddef>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

#include "converters/pdf/glyph_advances.hpp"
#include "converters/pdf/lattice.hpp"

namespace tolvane::converters::pdf {

// Drawn segments kept per page; a page that draws more is read without
// tables rather than with an unbounded amount of memory.
inline constexpr std::size_t kMaxSegments = 400000;
// Characters kept from one page; a page that draws more is refused (see
// within_glyphs in page_device.cpp).
inline constexpr std::size_t kMaxPageGlyphs = 2'000'000;

// Receives the straight pieces of every filled or stroked path, in page
// coordinates. Curves only move the pen: ruled tables are drawn with
// straight lines and rectangles.
struct PathSink {
  std::vector<Segment> segments;
  fz_matrix ctm = fz_identity;
  fz_point start{0, 0};
  fz_point current{0, 0};
  float origin_x = 0;
  float origin_y = 0;
  bool overflow = false;  // too many segments, or no memory for them

  fz_point place(float x, float y) const { return fz_transform_point(fz_make_point(x, y), ctm); }

  void add(fz_point a, fz_point b) noexcept {
    if (overflow) return;
    if (segments.size() >= kMaxSegments) {
      overflow = true;
      return;
    }
    try {
      segments.push_back({a.x - origin_x, a.y - origin_y, b.x - origin_x, b.y - origin_y});
    } catch (...) {
      overflow = true;
    }
  }
};

// The device over MuPDF's structured-text device `text`. `paths` is null
// when tables are not wanted; `advances` are the document's. Dropped with
// fz_drop_device, which leaves `text` to its owner.
fz_device* new_tee_device(fz_context* ctx, fz_device* text, PathSink* paths, Advances* advances);

// Characters the device has been given so far.
std::size_t drawn_glyphs(fz_device* dev);

}  // namespace tolvane::converters::pdf
