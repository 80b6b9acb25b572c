// Finding the full names of fonts MuPDF cut short (see font_names.hpp).
// MuPDF reports errors by longjmp: the walk through the resources runs
// inside fz_try with its containers reserved beforehand, as extractor.cpp
// sets out.
#include "converters/pdf/font_names.hpp"

#include <cstring>
#include <string_view>

#include "converters/pdf/mupdf_failure.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

namespace {

// MuPDF keeps a font's name in a 32-byte buffer: longer names arrive cut to
// 31 bytes, and the full name must come from the page's font resources.
constexpr std::size_t kCutFontName = 31;
// Bounds on the walk through a page's resources for full font names.
constexpr std::size_t kMaxResourceDicts = 512;
constexpr std::size_t kMaxFontRefs = 2048;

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

}  // namespace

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

}  // namespace tolvane::converters::pdf
