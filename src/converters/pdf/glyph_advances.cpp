// Lending glyph advances to MuPDF's advance cache (see glyph_advances.hpp).
// The block array and its blocks are MuPDF's own structures, written here
// directly; mupdf_version.hpp holds the build to the release whose shape
// this follows.
#include "converters/pdf/glyph_advances.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "converters/pdf/mupdf_version.hpp"

namespace tolvane::converters::pdf {

namespace {

constexpr int kAdvanceBlock = 256;

// MuPDF's own advance of one glyph, past its cache: a glyph number not below
// the font's glyph count takes the uncached path, which computes exactly
// what the cache would hold.
bool uncached_advance(fz_context* ctx, fz_font* font, int gid, float* out) {
  const int count = font->glyph_count;
  bool ok = true;
  fz_var(ok);
  font->glyph_count = 0;
  fz_try(ctx) { *out = fz_advance_glyph(ctx, font, gid, 0); }
  fz_always(ctx) { font->glyph_count = count; }
  fz_catch(ctx) { ok = false; }
  return ok;
}

}  // namespace

Advances::~Advances() {
  for (auto& [font, values] : values_) fz_drop_font(ctx_, font);
}

bool Advances::lend(const fz_text* text) noexcept {
  try {
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
      fz_font* font = span->font;
      // Vertical text never goes through the cache.
      if (font == nullptr || font->ft_face == nullptr || span->wmode != 0) continue;
      float* mine = values_of(font);
      for (int i = 0; i < span->len; ++i) {
        const int gid = span->items[i].gid;
        if (gid < 0 || gid >= font->glyph_count) continue;
        if (!lend_glyph(font, mine, gid)) {
          give_back();
          return false;
        }
      }
    }
    return true;
  } catch (...) {
    give_back();
    return false;
  }
}

void Advances::give_back() noexcept {
  for (auto it = lent_.rbegin(); it != lent_.rend(); ++it) {
    fz_font* font = it->font;
    if (it->block >= 0) {
      font->advance_cache[it->block] = nullptr;
      continue;
    }
    const int blocks = (font->glyph_count + kAdvanceBlock - 1) / kAdvanceBlock;
    bool empty = true;
    for (int b = 0; b < blocks && empty; ++b) empty = font->advance_cache[b] == nullptr;
    if (empty) {
      fz_free(ctx_, font->advance_cache);
      font->advance_cache = nullptr;
    }
  }
  lent_.clear();
}

// Our advances of `font`, one per glyph (NaN: not asked yet), rounded up
// to whole blocks.
inline float* Advances::values_of(fz_font* font) {
  if (font == last_font_) return last_values_;
  auto it = values_.find(font);
  if (it == values_.end()) {
    const std::size_t blocks =
        (static_cast<std::size_t>(std::max(font->glyph_count, 0)) + kAdvanceBlock - 1) / kAdvanceBlock;
    std::vector<float> values(blocks * kAdvanceBlock, std::nanf(""));
    it = values_.emplace(font, std::move(values)).first;
    fz_keep_font(ctx_, font);  // so that the address is not another font's later
  }
  last_font_ = font;
  last_values_ = it->second.data();
  return last_values_;
}

inline bool Advances::lend_glyph(fz_font* font, float* mine, int gid) {
  const int block = gid / kAdvanceBlock;
  float* own_block = mine + static_cast<std::size_t>(block) * kAdvanceBlock;
  if (font->advance_cache == nullptr) {
    lent_.reserve(lent_.size() + 1);
    const int blocks = (font->glyph_count + kAdvanceBlock - 1) / kAdvanceBlock;
    void* array = fz_calloc_no_throw(ctx_, static_cast<std::size_t>(blocks), sizeof(float*));
    if (array == nullptr) return false;
    font->advance_cache = static_cast<float**>(array);
    lent_.push_back({font, -1});
  }
  float*& slot = font->advance_cache[block];
  if (slot == nullptr) {
    lent_.reserve(lent_.size() + 1);
    slot = own_block;
    lent_.push_back({font, block});
  } else if (slot != own_block) {
    return true;  // MuPDF's own block, whole
  }
  float* value = own_block + gid % kAdvanceBlock;
  return !std::isnan(*value) || uncached_advance(ctx_, font, gid, value);
}

}  // namespace tolvane::converters::pdf
