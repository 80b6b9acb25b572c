// PDF files (.pdf), read leniently: the general converter reads a PDF only
// when the PDF converter has failed on it or found no text, so this reading
// asks MuPDF for no more than the text of each page, block by block, and
// writes each block as a paragraph. A page that cannot be read is skipped
// with a warning; the others still count.
//
// A page without any text is most often a scan: it is drawn in grey at 300
// dpi and its text recognised by Tesseract, and the warnings name those
// pages so that the reader checks their figures and names.
//
// MuPDF reports errors by longjmp (fz_try/fz_catch) and C++ by exceptions,
// and the two must never meet: each MuPDF call that can fail runs inside
// fz_try in a small function that holds nothing with a destructor, and the
// structured text is walked afterwards as the plain data it is.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

#include "general/readers/pieces.hpp"
#include "general/services/ocr.hpp"
#include "general/readers/readers.hpp"
#include "platform/cpu_time.hpp"
#include "platform/native_path.hpp"
#include "io/deadline.hpp"
#include "io/disk.hpp"
#include "text/limits.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

// A page is drawn for the recogniser at no more than kMaxRecognisedPixels:
// a poster-sized page is drawn at a lower resolution rather than taking
// gigabytes and minutes.
constexpr long long kMaxPdfOcrPixels = kMaxRecognisedPixels;
// At most this many pages of one file are recognised; at about a quarter
// of a second a page and more, a file of thousands of empty pages would
// otherwise take hours. The warning names the pages left.
constexpr std::size_t kMaxOcrPages = 200;

// MuPDF's own warnings and errors are reported here by the reading itself,
// in Spanish, not printed on the console.
void quiet(void*, const char*) {}

struct ContextDrop {
  void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};

fz_document* open_document(fz_context* ctx, const char* path) {
  fz_document* volatile doc = nullptr;
  fz_try(ctx) { doc = fz_open_document(ctx, path); }
  fz_catch(ctx) { doc = nullptr; }
  return doc;
}

int needs_password(fz_context* ctx, fz_document* doc) {
  volatile int needs = 0;
  fz_try(ctx) { needs = fz_needs_password(ctx, doc); }
  fz_catch(ctx) { needs = 0; }
  return needs;
}

int count_pages(fz_context* ctx, fz_document* doc) {
  volatile int pages = 0;
  fz_try(ctx) { pages = fz_count_pages(ctx, doc); }
  fz_catch(ctx) { pages = -1; }
  return pages;
}

// The most processor time one page may take to run, for its text or to see
// whether it draws anything: forms nested deep and drawn many times each can make a
// page of a few kilobytes run for hours. A page that takes longer is
// skipped with a warning.
constexpr std::chrono::seconds kPageDeadline{10};

// Characters kept from one page: a real page has a few thousand, and one
// text operator of millions would otherwise fill memory with them. The text
// goes to the structured-text device through this filter, which passes it
// on while the page is within the bound.
constexpr std::size_t kMaxPageGlyphs = 2'000'000;

struct CappedText {
  fz_device super;
  fz_device* text;
  std::size_t glyphs;
};

fz_device* within_glyphs(fz_device* dev, const fz_text* text) {
  auto* c = reinterpret_cast<CappedText*>(dev);
  for (const fz_text_span* span = text->head; span != nullptr; span = span->next)
    c->glyphs += static_cast<std::size_t>(std::max(span->len, 0));
  return c->glyphs <= kMaxPageGlyphs ? c->text : nullptr;
}

fz_device* new_capped_text_device(fz_context* ctx, fz_device* text) {
  auto* dev = static_cast<CappedText*>(
      static_cast<void*>(fz_new_device_of_size(ctx, static_cast<int>(sizeof(CappedText)))));
  dev->text = text;
  dev->glyphs = 0;
  dev->super.hints = text->hints;
  dev->super.fill_text = [](fz_context* c, fz_device* d, const fz_text* t, fz_matrix m,
                            fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    if (fz_device* to = within_glyphs(d, t); to != nullptr && to->fill_text)
      to->fill_text(c, to, t, m, cs, color, alpha, cp);
  };
  dev->super.stroke_text = [](fz_context* c, fz_device* d, const fz_text* t,
                              const fz_stroke_state* st, fz_matrix m, fz_colorspace* cs,
                              const float* color, float alpha, fz_color_params cp) {
    if (fz_device* to = within_glyphs(d, t); to != nullptr && to->stroke_text)
      to->stroke_text(c, to, t, st, m, cs, color, alpha, cp);
  };
  dev->super.ignore_text = [](fz_context* c, fz_device* d, const fz_text* t, fz_matrix m) {
    if (fz_device* to = within_glyphs(d, t); to != nullptr && to->ignore_text)
      to->ignore_text(c, to, t, m);
  };
  return &dev->super;
}

fz_stext_page* page_text(fz_context* ctx, fz_document* doc, int number, bool* late, bool* cut) {
  fz_page* volatile page = nullptr;
  fz_stext_page* volatile text = nullptr;
  fz_device* volatile dev = nullptr;
  fz_device* volatile capped = nullptr;
  fz_stext_options options;
  std::memset(&options, 0, sizeof options);
  // Characters drawn outside the page are not part of what it shows.
  options.flags = FZ_STEXT_MEDIABOX_CLIP;
  fz_cookie cookie{};
  {
    const io::Deadline deadline(&cookie.abort, kPageDeadline);
    fz_try(ctx) {
      page = fz_load_page(ctx, doc, number);
      text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
      dev = fz_new_stext_device(ctx, text, &options);
      capped = new_capped_text_device(ctx, dev);
      fz_run_page(ctx, page, capped, fz_identity, &cookie);
      *cut = reinterpret_cast<CappedText*>(capped)->glyphs > kMaxPageGlyphs;
      fz_close_device(ctx, capped);
      fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
      fz_drop_device(ctx, capped);
      fz_drop_device(ctx, dev);
      fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
      fz_drop_stext_page(ctx, text);
      text = nullptr;
    }
  }
  *late = cookie.abort != 0;
  if (*late && text != nullptr) {
    fz_drop_stext_page(ctx, text);
    text = nullptr;
  }
  return text;
}

// The resolution scanned pages are drawn at for the recogniser.
constexpr float kOcrDpi = 300;

// Page `number` drawn in 8-bit grey, without alpha, at kOcrDpi or at the
// highest resolution below it that keeps the picture within the
// recogniser's limits (a poster-sized page); null when it cannot be drawn,
// or (with *late set) when drawing it takes longer than kPageDeadline.
fz_pixmap* render_grey(fz_context* ctx, fz_document* doc, int number, float* dpi, bool* late) {
  fz_page* volatile page = nullptr;
  fz_pixmap* volatile pix = nullptr;
  fz_device* volatile dev = nullptr;
  fz_cookie cookie{};
  {
    const io::Deadline deadline(&cookie.abort, kPageDeadline);
    fz_try(ctx) {
      page = fz_load_page(ctx, doc, number);
      const fz_rect box = fz_bound_page(ctx, page);
      const float w = (box.x1 - box.x0) / 72, h = (box.y1 - box.y0) / 72;  // inches
      float d = kOcrDpi;
      if (w * d > kMaxOcrSide) d = kMaxOcrSide / w;
      if (h * d > kMaxOcrSide) d = kMaxOcrSide / h;
      if (w * h * d * d > static_cast<float>(kMaxPdfOcrPixels)) d = std::sqrt(kMaxPdfOcrPixels / (w * h));
      *dpi = d;
      // What fz_new_pixmap_from_page does, with the deadline's cookie.
      const fz_matrix ctm = fz_scale(d / 72, d / 72);
      pix = fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), fz_round_rect(fz_transform_rect(box, ctm)),
                                    nullptr, 0);
      fz_clear_pixmap_with_value(ctx, pix, 0xFF);
      dev = fz_new_draw_device(ctx, ctm, pix);
      fz_run_page(ctx, page, dev, fz_identity, &cookie);
      fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
      fz_drop_device(ctx, dev);
      fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
      fz_drop_pixmap(ctx, pix);
      pix = nullptr;
    }
  }
  *late = cookie.abort != 0;
  if (*late) {
    fz_drop_pixmap(ctx, pix);
    pix = nullptr;
  }
  return pix;
}

// Whether page `number` draws nothing at all (a blank page needs no
// recognition); a page that cannot be run counts as drawing something, and
// the drawing for the recogniser then reports it.
bool draws_nothing(fz_context* ctx, fz_document* doc, int number) {
  fz_page* volatile page = nullptr;
  fz_device* volatile dev = nullptr;
  fz_rect bbox = fz_empty_rect;
  volatile bool empty = false;
  fz_cookie cookie{};
  const io::Deadline deadline(&cookie.abort, kPageDeadline);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, number);
    dev = fz_new_bbox_device(ctx, &bbox);
    fz_run_page(ctx, page, dev, fz_identity, &cookie);
    fz_close_device(ctx, dev);
    empty = fz_is_empty_rect(bbox);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) { empty = false; }
  return empty;
}

// The text blocks of one page, each as one line of text.
std::vector<std::string> page_blocks(const fz_stext_page* page) {
  std::vector<std::string> blocks;
  for (const fz_stext_block* b = page->first_block; b != nullptr; b = b->next) {
    if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
    std::string raw;
    for (const fz_stext_line* line = b->u.t.first_line; line != nullptr; line = line->next) {
      if (!raw.empty()) break_wrapped_line(raw);
      for (const fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
        const auto c = static_cast<char32_t>(ch->c);
        text::append_utf8(raw, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? text::kReplacementChar : c);
      }
    }
    std::string block = one_line(raw);
    if (!block.empty()) blocks.push_back(markdown::escape_prose(block, markdown::kProse));
  }
  return blocks;
}

// What the reading knows of each page (numbers from 0 unless said).
struct Pages {
  std::vector<std::vector<std::string>> texts;  // the blocks of each page
  std::vector<int> without_text;                // pages that draw something but hold no text
  std::vector<int> too_slow;                    // from 1
  std::vector<int> left_out;                    // not recognised for the bounds on OCR, from 1
};

// The text layer of every page, with a warning for each page that could
// not be read, or only in part.
Pages read_text_layer(fz_context* ctx, fz_document* doc, int count, const ReadOptions& options) {
  Pages pages;
  pages.texts.resize(static_cast<std::size_t>(count));
  const auto drop_page = [ctx](fz_stext_page* p) { fz_drop_stext_page(ctx, p); };
  for (int i = 0; i < count; ++i) {
    bool late = false, cut = false;
    std::unique_ptr<fz_stext_page, decltype(drop_page)> page(
        page_text(ctx, doc, i, &late, &cut), drop_page);
    if (cut)
      add_warning(options, "la página " + std::to_string(i + 1) + " tiene más de " +
                          std::to_string(kMaxPageGlyphs / 1000000) +
                          " millones de caracteres y solo se leyó en parte");
    if (late) {
      add_warning(options, "la página " + std::to_string(i + 1) + " tarda más de " +
                          std::to_string(kPageDeadline.count()) + " s en leerse y se omitió");
      pages.too_slow.push_back(i + 1);
      continue;
    }
    if (!page) {
      add_warning(options, "la página " + std::to_string(i + 1) + " no se pudo leer");
      continue;
    }
    pages.texts[i] = page_blocks(page.get());
    if (pages.texts[i].empty() && !draws_nothing(ctx, doc, i)) pages.without_text.push_back(i);
  }
  return pages;
}

// Text recognition of the pages without text, within its bounds on pages
// and time; the pages left are named in a warning.
void recognise_scans(fz_context* ctx, fz_document* doc, Pages& pages, const ReadOptions& options) {
  if (pages.without_text.size() > kMaxOcrPages) {
    std::vector<int> rest;
    for (std::size_t k = kMaxOcrPages; k < pages.without_text.size(); ++k)
      rest.push_back(pages.without_text[k] + 1);
    pages.without_text.resize(kMaxOcrPages);
    pages.left_out = rest;
    add_warning(options, "solo se reconocen con OCR las " + std::to_string(kMaxOcrPages) +
                        " primeras páginas sin texto de un archivo; no se leyeron " + pages_text(rest));
  }
  if (pages.without_text.empty()) return;
  Ocr local;
  Ocr& ocr = options.ocr != nullptr ? *options.ocr : local;
  inform(options, ocr_log_line(static_cast<int>(pages.without_text.size())));
  const auto drop_pixmap = [ctx](fz_pixmap* p) { fz_drop_pixmap(ctx, p); };
  std::vector<int> recognised;  // page numbers from 1
  std::string unavailable;
  const auto started = platform::thread_cpu_time();
  for (std::size_t k = 0; k < pages.without_text.size(); ++k) {
    const int i = pages.without_text[k];
    if (platform::thread_cpu_time() - started > kOcrFileBudget) {
      std::vector<int> rest;
      for (std::size_t r = k; r < pages.without_text.size(); ++r)
        rest.push_back(pages.without_text[r] + 1);
      add_warning(options, ocr_file_budget_warning(rest));
      pages.left_out.insert(pages.left_out.begin(), rest.begin(), rest.end());
      break;
    }
    float dpi = kOcrDpi;
    bool late = false;
    std::unique_ptr<fz_pixmap, decltype(drop_pixmap)> pix(
        render_grey(ctx, doc, i, &dpi, &late), drop_pixmap);
    if (late) {
      add_warning(options, "la página " + std::to_string(i + 1) + " tarda más de " +
                          std::to_string(kPageDeadline.count()) +
                          " s en dibujarse para el OCR y no se reconoció");
      pages.too_slow.push_back(i + 1);
      continue;
    }
    if (!pix) {
      add_warning(options, "la página " + std::to_string(i + 1) + " no se pudo leer");
      continue;
    }
    try {
      Recognition read = ocr.recognise(fz_pixmap_samples(ctx, pix.get()), fz_pixmap_width(ctx, pix.get()),
                                       fz_pixmap_height(ctx, pix.get()),
                                       static_cast<int>(fz_pixmap_stride(ctx, pix.get())),
                                       static_cast<int>(dpi + 0.5F));
      if (read.cut) add_warning(options, ocr_cut_warning(i + 1));
      if (read.specks) {
        add_warning(options, ocr_specks_warning(i + 1));
        pages.left_out.push_back(i + 1);
      }
      for (std::string& p : read.paragraphs) pages.texts[i].push_back(markdown::escape_prose(p, markdown::kProse));
    } catch (const OcrUnavailable& e) {
      unavailable = e.what();
      break;
    }
    if (!pages.texts[i].empty()) recognised.push_back(i + 1);
  }
  if (!recognised.empty())
    add_warning(options, "el texto de " + pages_text(recognised) +
                        " procede de reconocimiento óptico (OCR): conviene comprobar cifras y nombres");
  if (!unavailable.empty()) {
    // A scan that cannot be recognised has nothing else to give.
    const bool no_text = std::all_of(pages.texts.begin(), pages.texts.end(),
                                     [](const std::vector<std::string>& t) { return t.empty(); });
    if (no_text) throw std::runtime_error(unavailable);
    add_warning(options, unavailable);
  }
}

// The blocks in page order. Nothing read because pages took too long, or
// before the bounds on recognition stopped it, is a refusal, not a file
// without text.
std::string joined_or_refused(Pages& pages, const std::string& name) {
  std::vector<std::string> blocks;
  for (auto& page : pages.texts)
    for (std::string& b : page) blocks.push_back(std::move(b));
  std::sort(pages.left_out.begin(), pages.left_out.end());
  if (blocks.empty() && !pages.left_out.empty())
    throw text::TooLarge("«" + name + "»: no se encontró texto en las páginas que se reconocieron con OCR, y " +
                         pages_text(pages.left_out) + " quedaron sin reconocer por los límites del OCR");
  if (blocks.empty() && !pages.too_slow.empty()) {
    std::sort(pages.too_slow.begin(), pages.too_slow.end());
    throw text::TooLarge("«" + name + "»: " + pages_text(pages.too_slow) + " tarda" +
                         (pages.too_slow.size() == 1 ? "" : "n") + " más de " +
                         std::to_string(kPageDeadline.count()) +
                          " s en leerse o dibujarse para el OCR y el archivo no tiene otro texto");
  }
  return join_blocks(blocks);
}

}  // namespace

std::string read_pdf(const std::filesystem::path& path, const ReadOptions& options) {
  const std::string name = io::path_text(path.filename());
  std::unique_ptr<fz_context, ContextDrop> ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
  if (!ctx) throw std::bad_alloc();
  fz_set_warning_callback(ctx.get(), quiet, nullptr);
  fz_set_error_callback(ctx.get(), quiet, nullptr);
  fz_register_document_handlers(ctx.get());

  const auto drop_document = [&ctx](fz_document* d) { fz_drop_document(ctx.get(), d); };
  std::unique_ptr<fz_document, decltype(drop_document)> doc(
      open_document(ctx.get(), platform::native_path(path).c_str()), drop_document);
  // MuPDF's own message (in English, about the file's internals) would not
  // help the user; what it means for them is said here.
  if (!doc) throw std::runtime_error("«" + name + "» no es un PDF válido o está dañado");
  if (needs_password(ctx.get(), doc.get()))
    throw std::runtime_error("«" + name + "» está protegido con contraseña");
  const int count = count_pages(ctx.get(), doc.get());
  if (count < 0) throw std::runtime_error("«" + name + "» no es un PDF válido o está dañado");

  Pages pages = read_text_layer(ctx.get(), doc.get(), count, options);
  recognise_scans(ctx.get(), doc.get(), pages, options);
  return joined_or_refused(pages, name);
}

}  // namespace tolvane::general
