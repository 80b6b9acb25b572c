// MuPDF reports errors by longjmp (fz_try/fz_catch), C++ by exceptions, and
// the two must never meet. The rules this file keeps:
//   - no C++ exception leaves a callback that MuPDF calls: callbacks catch
//     everything and leave a flag, which is turned into an exception once
//     MuPDF has returned;
//   - every MuPDF call that can throw runs inside fz_try, in a function
//     whose own objects with destructors are all declared before the fz_try
//     (so a longjmp back to it skips no destructor), and no frame between
//     the fz_try and MuPDF holds such objects;
//   - nothing inside an fz_try allocates through C++ (containers it fills
//     are reserved beforehand);
//   - the message of a caught MuPDF error is copied out before the next
//     MuPDF call.
#include "converters/pdf/extractor.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "converters/pdf/glyphs.hpp"
#include "converters/pdf/lattice.hpp"
#include "converters/pdf/mupdf_errors.hpp"
#include "platform/native_path.hpp"
#include "io/deadline.hpp"
#include "io/disk.hpp"
#include "text/limits.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

namespace {

// MuPDF keeps a font's name in a 32-byte buffer: longer names arrive cut to
// 31 bytes, and the full name must come from the page's font resources.
constexpr std::size_t kCutFontName = 31;
// Bounds on the walk through a page's resources for full font names.
constexpr std::size_t kMaxResourceDicts = 512;
constexpr std::size_t kMaxFontRefs = 2048;
// Drawn segments kept per page; a page that draws more is read without
// tables rather than with an unbounded amount of memory.
constexpr std::size_t kMaxSegments = 400000;
// Characters kept from one page; see within_glyphs.
constexpr std::size_t kMaxPageGlyphs = 2'000'000;
// The most processor time one page may take to run: forms nested deep and
// drawn many times each can make a page of a few kilobytes run for hours.
constexpr std::chrono::seconds kPageDeadline{10};

struct Failure {
  bool failed = false;
  int code = 0;
  char message[512] = {};
  void take(fz_context* ctx) {
    failed = true;
    code = fz_caught(ctx);
    const char* m = fz_caught_message(ctx);
    std::strncpy(message, m ? m : "", sizeof message - 1);
  }
  // In Spanish where MuPDF's error is known.
  std::string text() const { return text::repair_utf8(describe_mupdf_error(code, message)); }
};

// ---- The path recorder ---------------------------------------------------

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

void walk_moveto(fz_context*, void* arg, float x, float y) {
  auto* s = static_cast<PathSink*>(arg);
  s->start = s->current = s->place(x, y);
}
void walk_lineto(fz_context*, void* arg, float x, float y) {
  auto* s = static_cast<PathSink*>(arg);
  const fz_point p = s->place(x, y);
  s->add(s->current, p);
  s->current = p;
}
void walk_curveto(fz_context*, void* arg, float, float, float, float, float x3, float y3) {
  auto* s = static_cast<PathSink*>(arg);
  s->current = s->place(x3, y3);
}
void walk_closepath(fz_context*, void* arg) {
  auto* s = static_cast<PathSink*>(arg);
  s->add(s->current, s->start);
  s->current = s->start;
}

const fz_path_walker kWalker = {walk_moveto, walk_lineto, walk_curveto, walk_closepath,
                                nullptr,     nullptr,     nullptr,      nullptr};

// ---- Glyph advances --------------------------------------------------------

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

class Advances {
 public:
  explicit Advances(fz_context* ctx) : ctx_(ctx) {}
  ~Advances() {
    for (auto& [font, values] : values_) fz_drop_font(ctx_, font);
  }
  Advances(const Advances&) = delete;
  Advances& operator=(const Advances&) = delete;

  // Fills the cache blocks `text` needs; false when nothing was lent (MuPDF
  // then computes as usual).
  bool lend(const fz_text* text) noexcept {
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

  // Takes the lent blocks out of MuPDF's cache again, and the block array
  // where it was ours and MuPDF has put nothing of its own in it meanwhile.
  void give_back() noexcept {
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

 private:
  struct Lent {
    fz_font* font;
    int block;  // -1: the block array itself
  };

  // Our advances of `font`, one per glyph (NaN: not asked yet), rounded up
  // to whole blocks.
  float* values_of(fz_font* font) {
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

  bool lend_glyph(fz_font* font, float* mine, int gid) {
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

  fz_context* ctx_;
  std::unordered_map<fz_font*, std::vector<float>> values_;
  std::vector<Lent> lent_;
  fz_font* last_font_ = nullptr;
  float* last_values_ = nullptr;
};

// ---- The device pair -----------------------------------------------------

// Our device: text goes on to MuPDF's structured-text device, paths to the
// recorder. One run of the page feeds both.
struct TeeDevice {
  fz_device super;
  fz_device* text;
  PathSink* paths;  // null when tables are not wanted
  Advances* advances;  // the document's
  std::size_t glyphs;  // drawn so far; past kMaxPageGlyphs no more are kept
};

TeeDevice* tee(fz_device* dev) { return reinterpret_cast<TeeDevice*>(dev); }

// Whether the text may still go on to the text device: a page holds at most
// kMaxPageGlyphs characters (a real page a few thousand), so that one text
// operator of millions of characters cannot fill memory with them.
bool within_glyphs(fz_device* dev, const fz_text* text) {
  TeeDevice* t = tee(dev);
  for (const fz_text_span* span = text->head; span != nullptr; span = span->next)
    t->glyphs += static_cast<std::size_t>(std::max(span->len, 0));
  return t->glyphs <= kMaxPageGlyphs;
}

void record_path(fz_context* ctx, fz_device* dev, const fz_path* path, fz_matrix ctm) {
  PathSink* sink = tee(dev)->paths;
  if (sink == nullptr || sink->overflow) return;
  sink->ctm = ctm;
  fz_walk_path(ctx, path, &kWalker, sink);
}

void tee_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm,
                   fz_colorspace*, const float*, float, fz_color_params) {
  record_path(ctx, dev, path, ctm);
}
void tee_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state*,
                     fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
  record_path(ctx, dev, path, ctm);
}
// The structured-text device's own callbacks are called directly: it keeps
// no clip stack, so clips need not be forwarded or popped. Each call has the
// glyph advances it needs lent to the fonts for its length.
template <class Call>
void forward_text(fz_context* ctx, fz_device* dev, const fz_text* text, Call call) {
  if (!within_glyphs(dev, text)) return;
  Advances* advances = tee(dev)->advances;
  const bool lent = advances != nullptr && advances->lend(text);
  fz_try(ctx) { call(); }
  fz_always(ctx) {
    if (lent) advances->give_back();
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void tee_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  fz_device* t = tee(dev)->text;
  if (t->fill_text)
    forward_text(ctx, dev, text, [&] { t->fill_text(ctx, t, text, ctm, cs, color, alpha, cp); });
}
void tee_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                     const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                     const float* color, float alpha, fz_color_params cp) {
  fz_device* t = tee(dev)->text;
  if (t->stroke_text)
    forward_text(ctx, dev, text, [&] { t->stroke_text(ctx, t, text, stroke, ctm, cs, color, alpha, cp); });
}
void tee_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                   fz_rect scissor) {
  fz_device* t = tee(dev)->text;
  if (t->clip_text) forward_text(ctx, dev, text, [&] { t->clip_text(ctx, t, text, ctm, scissor); });
}
void tee_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                          const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
  fz_device* t = tee(dev)->text;
  if (t->clip_stroke_text)
    forward_text(ctx, dev, text, [&] { t->clip_stroke_text(ctx, t, text, stroke, ctm, scissor); });
}
// Invisible text (the text layer of a scanned page) is text a reader can
// select and search, so it counts.
void tee_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  fz_device* t = tee(dev)->text;
  if (t->ignore_text) forward_text(ctx, dev, text, [&] { t->ignore_text(ctx, t, text, ctm); });
}

fz_device* new_tee_device(fz_context* ctx, fz_device* text, PathSink* paths, Advances* advances) {
  auto* dev = static_cast<TeeDevice*>(
      static_cast<void*>(fz_new_device_of_size(ctx, static_cast<int>(sizeof(TeeDevice)))));
  dev->text = text;
  dev->paths = paths;
  dev->advances = advances;
  dev->glyphs = 0;
  dev->super.hints = text->hints;
  dev->super.fill_path = tee_fill_path;
  dev->super.stroke_path = tee_stroke_path;
  dev->super.fill_text = tee_fill_text;
  dev->super.stroke_text = tee_stroke_text;
  dev->super.clip_text = tee_clip_text;
  dev->super.clip_stroke_text = tee_clip_stroke_text;
  dev->super.ignore_text = tee_ignore_text;
  return &dev->super;
}

// ---- Full font names from the page's resources ---------------------------

struct FontRef {
  pdf_obj* dict;
  char base_font[128];
};

// Every font dictionary reachable from the page's resources, its Form
// XObjects, patterns, Type 3 fonts and annotation appearances, with its
// BaseFont. `refs` and `todo` must come reserved (no allocation here).
void collect_font_refs(fz_context* ctx, pdf_page* page, std::vector<FontRef>& refs,
                       std::vector<pdf_obj*>& todo, Failure& failure) {
  fz_try(ctx) {
    const auto push = [&](pdf_obj* res) {
      if (pdf_is_dict(ctx, res) && todo.size() < todo.capacity()) todo.push_back(res);
    };
    push(pdf_page_resources(ctx, page));
    pdf_obj* annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
    for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
      pdf_obj* normal = pdf_dict_getl(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(AP), PDF_NAME(N), nullptr);
      if (pdf_is_stream(ctx, normal)) {
        push(pdf_dict_get(ctx, normal, PDF_NAME(Resources)));
      } else {
        for (int k = 0, m = pdf_dict_len(ctx, normal); k < m; ++k)
          push(pdf_dict_get(ctx, pdf_dict_get_val(ctx, normal, k), PDF_NAME(Resources)));
      }
    }
    for (std::size_t next = 0; next < todo.size(); ++next) {
      pdf_obj* res = todo[next];
      bool seen = false;
      for (std::size_t k = 0; k < next && !seen; ++k) seen = todo[k] == res;
      if (seen) continue;
      pdf_obj* fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
      for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; ++i) {
        pdf_obj* font = pdf_dict_get_val(ctx, fonts, i);
        const char* base = pdf_to_name(ctx, pdf_dict_get(ctx, font, PDF_NAME(BaseFont)));
        if (*base && refs.size() < refs.capacity()) {
          FontRef ref{font, {}};
          std::strncpy(ref.base_font, base, sizeof ref.base_font - 1);
          refs.push_back(ref);
        }
        push(pdf_dict_get(ctx, font, PDF_NAME(Resources)));
      }
      for (pdf_obj* key : {PDF_NAME(XObject), PDF_NAME(Pattern)}) {
        pdf_obj* group = pdf_dict_get(ctx, res, key);
        for (int i = 0, n = pdf_dict_len(ctx, group); i < n; ++i)
          push(pdf_dict_get(ctx, pdf_dict_get_val(ctx, group, i), PDF_NAME(Resources)));
      }
    }
  }
  fz_catch(ctx) { failure.take(ctx); }
}

// True when loading the font dictionary gives the very font object the
// page's text was drawn with (MuPDF caches loaded fonts by dictionary).
bool loads_as(fz_context* ctx, pdf_document* doc, pdf_page* page, pdf_obj* dict, fz_font* font) {
  pdf_font_desc* desc = nullptr;
  bool same = false;
  fz_var(desc);
  fz_var(same);
  fz_try(ctx) {
    desc = pdf_load_font(ctx, doc, pdf_page_resources(ctx, page), dict);
    same = desc->font == font;
  }
  fz_always(ctx) { pdf_drop_font(ctx, desc); }
  fz_catch(ctx) { same = false; }
  return same;
}

// Replaces each name that MuPDF cut at 31 bytes by the BaseFont it was cut
// from. When several BaseFonts begin alike, the one whose dictionary loads
// as the font itself wins; failing that, the first.
void restore_cut_font_names(fz_context* ctx, pdf_document* doc, pdf_page* page,
                            const std::vector<fz_font*>& fonts, std::vector<std::string>& names) {
  std::vector<std::size_t> cut;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].size() >= kCutFontName) cut.push_back(i);
  if (cut.empty()) return;

  std::vector<FontRef> refs;
  std::vector<pdf_obj*> todo;
  refs.reserve(kMaxFontRefs);
  todo.reserve(kMaxResourceDicts);
  Failure failure;
  collect_font_refs(ctx, page, refs, todo, failure);
  // What was found before a broken object still helps.

  for (std::size_t i : cut) {
    const std::string& short_name = names[i];
    std::vector<const FontRef*> candidates;
    for (const FontRef& r : refs) {
      std::string_view base(r.base_font);
      if (base.substr(0, short_name.size()) != short_name) continue;
      bool known = false;
      for (const FontRef* c : candidates) known = known || base == c->base_font;
      if (!known) candidates.push_back(&r);
    }
    if (candidates.empty()) continue;
    const FontRef* chosen = candidates.front();
    if (candidates.size() > 1) {
      for (const FontRef& r : refs) {
        if (std::string_view(r.base_font).substr(0, short_name.size()) == short_name &&
            loads_as(ctx, doc, page, r.dict, fonts[i])) {
          chosen = &r;
          break;
        }
      }
    }
    names[i] = text::repair_utf8(chosen->base_font);
  }
}

// ---- Characters ----------------------------------------------------------

char32_t valid_code_point(int c) {
  if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return text::kReplacementChar;
  return static_cast<char32_t>(c);
}

struct PageText {
  std::size_t unmapped = 0;  // see Page::unmapped
  std::vector<Glyph> glyphs;
  std::vector<std::string> font_names;
  std::vector<fz_font*> fonts;
  std::vector<double> sizes;
};

// Boxes from the font size and descender, like type is set: the bottom lies
// the descender below the baseline and the top one font size above the
// bottom. Text that does not run left to right gets the box of its outline.
PageText read_characters(fz_context* ctx, fz_stext_page* text, fz_rect bounds) {
  PageText out;
  std::size_t count = 0;
  for (fz_stext_block* block = text->first_block; block; block = block->next)
    if (block->type == FZ_STEXT_BLOCK_TEXT)
      for (fz_stext_line* line = block->u.t.first_line; line; line = line->next)
        for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) ++count;
  out.glyphs.reserve(count);
  out.sizes.reserve(count);
  const float width = bounds.x1 - bounds.x0;
  const float height = bounds.y1 - bounds.y0;
  std::unordered_map<fz_font*, std::uint32_t> font_index;
  float last_size = std::nanf("");
  double last_widened = 0;
  std::uint32_t turned_lines = 0;
  for (fz_stext_block* block = text->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      const bool upright = line->wmode == 0 && line->dir.x > 0.999f;
      if (!upright) ++turned_lines;
      for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
        Glyph g;
        g.c = valid_code_point(ch->c);
        g.size = ch->size;
        if (!upright) {
          // Read along the line's own direction.
          g.turned_line = turned_lines;
          g.along = ch->origin.x * line->dir.x + ch->origin.y * line->dir.y;
          g.advance = (ch->quad.lr.x - ch->quad.ll.x) * line->dir.x +
                      (ch->quad.lr.y - ch->quad.ll.y) * line->dir.y;
        }
        if (upright) {
          g.x0 = ch->quad.ll.x;
          g.x1 = ch->quad.lr.x;
          const float descender = ch->font ? fz_font_descender(ctx, ch->font) : -0.2f;
          g.bottom = ch->origin.y - descender * ch->size;
          g.top = g.bottom - ch->size;
        } else {
          const fz_rect r = fz_rect_from_quad(ch->quad);
          g.x0 = r.x0;
          g.x1 = r.x1;
          g.top = r.y0;
          g.bottom = r.y1;
        }
        g.x0 -= bounds.x0;
        g.x1 -= bounds.x0;
        g.top -= bounds.y0;
        g.bottom -= bounds.y0;
        if (!std::isfinite(g.x0) || !std::isfinite(g.x1) || !std::isfinite(g.top) ||
            !std::isfinite(g.bottom) || !std::isfinite(g.size))
          continue;
        // What lies wholly outside the page is not seen by a reader.
        if (g.x1 < 0 || g.x0 > width || g.bottom < 0 || g.top > height) continue;
        auto [it, fresh] = font_index.emplace(ch->font, static_cast<std::uint32_t>(out.fonts.size()));
        if (fresh) {
          out.fonts.push_back(ch->font);
          out.font_names.push_back(ch->font ? text::repair_utf8(fz_font_name(ctx, ch->font)) : "");
        }
        g.font = it->second;
        if (g.size != last_size) {
          last_size = g.size;
          last_widened = widen(g.size);
        }
        out.sizes.push_back(last_widened);
        // MuPDF has already tried the font's ToUnicode map, its encoding
        // and its glyph names; what it still cannot name is left out
        // rather than written as a replacement character, and counted.
        if (g.c == text::kReplacementChar) {
          ++out.unmapped;
          continue;
        }
        out.glyphs.push_back(g);
      }
    }
  }
  return out;
}

// The text of one cell: the characters whose centres lie inside it (left and
// top edges included, right and bottom edges not).
Cell cell_text(const Box& cell, const std::vector<Glyph>& glyphs,
               const std::vector<std::size_t>& by_centre_y, const std::vector<std::string>& fonts) {
  const auto centre_y = [&](std::size_t i) { return (glyphs[i].top + glyphs[i].bottom) / 2.0; };
  auto it = std::lower_bound(by_centre_y.begin(), by_centre_y.end(), cell.top,
                             [&](std::size_t i, double y) { return centre_y(i) < y; });
  std::vector<std::size_t> which;
  for (; it != by_centre_y.end() && centre_y(*it) < cell.bottom; ++it) {
    const Glyph& g = glyphs[*it];
    const double cx = (g.x0 + g.x1) / 2.0;
    if (cx >= cell.x0 && cx < cell.x1) which.push_back(*it);
  }
  // Back into the page's drawing order, which settles ties in reading order.
  std::sort(which.begin(), which.end());
  std::vector<Glyph> inside;
  inside.reserve(which.size());
  for (std::size_t i : which) inside.push_back(glyphs[i]);
  return glyphs_to_text(inside, fonts);
}

std::vector<Table> fill_tables(const std::vector<RuledTable>& ruled, const PageText& text) {
  std::vector<Table> tables;
  if (ruled.empty()) return tables;
  std::vector<std::size_t> by_centre_y(text.glyphs.size());
  for (std::size_t i = 0; i < by_centre_y.size(); ++i) by_centre_y[i] = i;
  std::stable_sort(by_centre_y.begin(), by_centre_y.end(), [&](std::size_t a, std::size_t b) {
    return text.glyphs[a].top + text.glyphs[a].bottom < text.glyphs[b].top + text.glyphs[b].bottom;
  });
  // Rules are snapped to their mean positions; the box is reported at the
  // precision MuPDF measures in.
  const auto tidy = [](double v) { return widen(static_cast<float>(v)); };
  for (const RuledTable& r : ruled) {
    Table t;
    t.bbox = {tidy(r.bbox.x0), tidy(r.bbox.top), tidy(r.bbox.x1), tidy(r.bbox.bottom)};
    for (const auto& grid_row : r.grid) {
      std::vector<Cell> row;
      for (const auto& cell : grid_row)
        row.push_back(cell ? cell_text(*cell, text.glyphs, by_centre_y, text.font_names) : Cell());
      t.rows.push_back(std::move(row));
    }
    tables.push_back(std::move(t));
  }
  return tables;
}

void silence(void*, const char*) {}

}  // namespace

// ---- The document ----------------------------------------------------------

struct PdfDocument::Impl {
  fz_context* ctx = nullptr;
  pdf_document* doc = nullptr;
  std::string bytes;  // the document itself when it is opened from memory
  int pages = 0;
  std::unique_ptr<Advances> advances;

  ~Impl() {
    if (ctx) {
      advances.reset();
      pdf_drop_document(ctx, doc);
      fz_drop_context(ctx);
    }
  }
};

PdfDocument::PdfDocument() : impl_(std::make_unique<Impl>()) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (ctx == nullptr) throw PdfError("No hay memoria suficiente para abrir el PDF");
  impl_->ctx = ctx;
  impl_->advances = std::make_unique<Advances>(ctx);
  // MuPDF's warnings about repaired damage are not the user's business; its
  // errors reach us as caught messages.
  fz_set_warning_callback(ctx, silence, nullptr);
  fz_set_error_callback(ctx, silence, nullptr);
}

PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;

PdfDocument::PdfDocument(const std::filesystem::path& path) : PdfDocument() {
  open(io::path_text(path), &path);
}

PdfDocument PdfDocument::from_bytes(std::string bytes) {
  PdfDocument doc;
  doc.impl_->bytes = std::move(bytes);
  doc.open("en memoria", nullptr);
  return doc;
}

// Opens the file at `path`, or the bytes held in impl_ when it is null.
void PdfDocument::open(const std::string& name, const std::filesystem::path* path) {
  fz_context* ctx = impl_->ctx;
  const std::string file = path ? platform::native_path(*path) : std::string();
  const char* file_c = file.c_str();
  const auto* data = reinterpret_cast<const unsigned char*>(impl_->bytes.data());
  const std::size_t size = impl_->bytes.size();
  Failure failure;
  bool locked = false;
  pdf_document* doc = nullptr;
  fz_stream* stream = nullptr;
  int pages = 0;
  fz_var(doc);
  fz_var(stream);
  fz_var(locked);
  fz_var(pages);
  fz_try(ctx) {
    if (path) {
      doc = pdf_open_document(ctx, file_c);
    } else {
      stream = fz_open_memory(ctx, data, size);
      doc = pdf_open_document_with_stream(ctx, stream);
    }
    if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, "")) {
      locked = true;
    } else {
      pages = pdf_count_pages(ctx, doc);
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stream); }
  fz_catch(ctx) { failure.take(ctx); }
  impl_->doc = doc;
  if (locked)
    throw PdfError("El PDF «" + name +
                   "» está protegido con contraseña; ábralo con ella y guárdelo sin protección "
                   "para convertirlo");
  if (failure.failed)
    throw PdfError("No se pudo abrir el PDF «" + name + "»: está dañado o no es un PDF (" +
                   failure.text() + ")");
  impl_->pages = pages;
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::page_count() const { return impl_->pages; }

Page PdfDocument::page(int index, bool find_tables) const {
  fz_context* ctx = impl_->ctx;
  PathSink sink;
  Failure failure;
  fz_page* page = nullptr;
  fz_stext_page* text = nullptr;
  fz_device* text_dev = nullptr;
  fz_device* dev = nullptr;
  fz_rect bounds = fz_empty_rect;
  std::size_t glyphs = 0;
  fz_cookie cookie{};
  fz_var(page);
  fz_var(text);
  fz_var(text_dev);
  fz_var(dev);
  fz_var(glyphs);
  const io::Deadline deadline(&cookie.abort, kPageDeadline);
  fz_try(ctx) {
    page = fz_load_page(ctx, &impl_->doc->super, index);
    bounds = fz_bound_page(ctx, page);
    sink.origin_x = bounds.x0;
    sink.origin_y = bounds.y0;
    text = fz_new_stext_page(ctx, bounds);
    // Spaces only where the PDF has them and hyphens left as they are.
    // Characters outside the page are dropped later, from their boxes,
    // which costs far less than MuPDF's own test of every glyph's outline.
    fz_stext_options options{};
    options.flags = FZ_STEXT_INHIBIT_SPACES;
    text_dev = fz_new_stext_device(ctx, text, &options);
    dev = new_tee_device(ctx, text_dev, find_tables ? &sink : nullptr, impl_->advances.get());
    fz_run_page(ctx, page, dev, fz_identity, &cookie);
    glyphs = tee(dev)->glyphs;
    fz_close_device(ctx, dev);
    // Closing the structured-text device only works out the boxes of its
    // lines and blocks, which read_characters never looks at (it takes each
    // character's own); the device is closed without that pass.
    text_dev->close_device = nullptr;
    fz_close_device(ctx, text_dev);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_device(ctx, text_dev);
  }
  fz_catch(ctx) {
    failure.take(ctx);
    fz_drop_stext_page(ctx, text);
    fz_drop_page(ctx, page);
  }
  if (failure.failed)
    throw PdfError("No se pudo leer la página " + std::to_string(index + 1) + " del PDF (" +
                   failure.text() + ")");
  const auto refuse = [&](const std::string& why) {
    fz_drop_stext_page(ctx, text);
    fz_drop_page(ctx, page);
    // A refusal, not damage: the file fails saying so if the general
    // converter finds no text either.
    throw text::TooLarge("No se leyó la página " + std::to_string(index + 1) + " del PDF: " + why);
  };
  if (cookie.abort)
    refuse("tarda más de " + std::to_string(kPageDeadline.count()) + " s en leerse");
  if (glyphs > kMaxPageGlyphs)
    refuse("tiene más de " + std::to_string(kMaxPageGlyphs / 1000000) + " millones de caracteres");

  // From here on only C++ may throw; the guard drops the MuPDF objects.
  struct Guard {
    fz_context* ctx;
    fz_page* page;
    fz_stext_page* text;
    ~Guard() {
      fz_drop_stext_page(ctx, text);
      fz_drop_page(ctx, page);
    }
  } guard{ctx, page, text};

  PageText chars = read_characters(ctx, text, bounds);
  if (pdf_page* pdfpage = pdf_page_from_fz_page(ctx, page))
    restore_cut_font_names(ctx, impl_->doc, pdfpage, chars.fonts, chars.font_names);

  Page out;
  out.height = widen(bounds.y1 - bounds.y0);
  out.words = glyphs_to_words(chars.glyphs, chars.font_names);
  if (find_tables && !sink.overflow) {
    try {
      out.tables = fill_tables(find_ruled_tables(sink.segments), chars);
    } catch (const TableSearchError&) {
      out.tables.clear();
    }
  }
  out.unmapped = chars.unmapped;
  out.drawn = chars.sizes.size();
  out.char_sizes = std::move(chars.sizes);
  return out;
}

}  // namespace tolvane::converters::pdf
