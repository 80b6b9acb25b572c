// The tee device (see page_device.hpp). MuPDF calls these functions from
// inside its own fz_try frames: they let no C++ exception out (the path
// recorder catches its own, the advances say false) and hold no object with
// a destructor across a MuPDF call that can throw.
#include "converters/pdf/page_device.hpp"

#include <algorithm>

namespace tolvane::converters::pdf {

namespace {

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

}  // namespace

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

std::size_t drawn_glyphs(fz_device* dev) { return tee(dev)->glyphs; }

}  // namespace tolvane::converters::pdf
