// The plain reading's side of MuPDF. MuPDF reports errors by longjmp
// (fz_try/fz_catch) and C++ by exceptions, and the two must never meet:
// each MuPDF call that can fail runs inside fz_try in a small function that
// holds nothing with a destructor, and the structured text is walked
// afterwards as the plain data it is.
#include "converters/pdf/plain_reading.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "converters/pdf/page_tree.hpp"
#include "io/deadline.hpp"
#include "platform/native_path.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

namespace {

// MuPDF's own warnings and errors are reported here by the reading itself,
// in Spanish, not printed on the console.
void quiet(void*, const char*) {}

// The pointer is volatile because it changes between the setjmp inside fz_try and a possible
// longjmp; a plain local would be indeterminate afterwards. The same goes for the volatile locals
// in the functions below.
fz_document* open_document(fz_context* ctx, const char* path) {
  fz_document* volatile doc = nullptr;
  fz_try(ctx) { doc = fz_open_document(ctx, path); }
  fz_catch(ctx) { doc = nullptr; }
  return doc;
}

// An error while asking counts as no password, so the constructor then reports the file as ok.
int needs_password(fz_context* ctx, fz_document* doc) {
  volatile int needs = 0;
  fz_try(ctx) { needs = fz_needs_password(ctx, doc); }
  fz_catch(ctx) { needs = 0; }
  return needs;
}

int count_pages(fz_context* ctx, fz_document* doc) {
  volatile int pages = 0;
  fz_try(ctx) {
    pdf_document* pdf = pdf_specifics(ctx, doc);
    // pdf_specifics gives null for a document that is not a PDF, which MuPDF then counts itself.
    pages = pdf != nullptr ? walked_page_count(ctx, pdf) : fz_count_pages(ctx, doc);
    // Folding negative counts into kTreeTooLarge leaves -1 to mean one thing, that an error was
    // thrown.
    if (pages < 0) pages = PlainPdf::kTreeTooLarge;
  }
  fz_catch(ctx) { pages = -1; }
  return pages;
}

constexpr auto kPageDeadline = PlainPdf::kPageDeadline;
constexpr std::size_t kMaxPageGlyphs = PlainPdf::kMaxPageGlyphs;

// The text goes to the structured-text device through this filter, which
// passes it on while the page is within kMaxPageGlyphs.

struct CappedText {
  // Must stay the first member: the callbacks receive an fz_device pointer and cast it back to
  // CappedText.
  fz_device super;
  fz_device* text;
  std::size_t glyphs;
};

fz_device* within_glyphs(fz_device* dev, const fz_text* text) {
  auto* c = reinterpret_cast<CappedText*>(dev);
  for (const fz_text_span* span = text->head; span != nullptr; span = span->next)
    c->glyphs += static_cast<std::size_t>(std::max(span->len, 0));
  // The whole text object is counted before the test, so the one that crosses the limit is dropped
  // entire: at 1,999,990 a text of 20 glyphs makes 2,000,010 and is not passed on. The count never
  // falls, so later text is dropped too.
  return c->glyphs <= kMaxPageGlyphs ? c->text : nullptr;
}

// Call it inside fz_try, since the allocation can throw. The device comes zeroed, and MuPDF skips
// callbacks that are null, so what is not set here never reaches the text device. The filter only
// borrows `text`, which must outlive its use.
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
    // The deadline holds the address of cookie.abort, so the cookie is declared first and outlives
    // it. It stands outside fz_try so that a longjmp lands within its scope and its destructor
    // still runs.
    const io::Deadline deadline(&cookie.abort, kPageDeadline);
    fz_try(ctx) {
      page = fz_load_page(ctx, doc, number);
      text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
      dev = fz_new_stext_device(ctx, text, &options);
      capped = new_capped_text_device(ctx, dev);
      fz_run_page(ctx, page, capped, fz_identity, &cookie);
      *cut = reinterpret_cast<CappedText*>(capped)->glyphs > kMaxPageGlyphs;
      // Closing lets a device finish its output and can fail, so it belongs inside fz_try;
      // dropping a device does not replace it.
      fz_close_device(ctx, capped);
      fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
      // Reached after success and error alike; pointers not yet set are null, which the fz_drop
      // functions accept.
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
  // An aborted run can return without an error and leave part of the page in `text`; it is dropped
  // so that a late page gives no text instead of a fragment.
  if (*late && text != nullptr) {
    fz_drop_stext_page(ctx, text);
    text = nullptr;
  }
  return text;
}

fz_pixmap* render_grey(fz_context* ctx, fz_document* doc, int number, float* dpi, int max_side,
                       long long max_pixels, bool* late) {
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
      float d = *dpi;
      // Each limit can only lower d. A page of 8.5 by 11 inches at 300 dpi with max_side 2000 goes
      // to 235.3 for its width, then to 181.8 for its height; that makes about 3.09 million
      // pixels, so a max_pixels of 2,000,000 lowers it to about 146.2.
      if (w * d > max_side) d = max_side / w;
      if (h * d > max_side) d = max_side / h;
      if (w * h * d * d > static_cast<float>(max_pixels)) d = std::sqrt(max_pixels / (w * h));
      *dpi = d;
      // What fz_new_pixmap_from_page does, with the deadline's cookie.
      const fz_matrix ctm = fz_scale(d / 72, d / 72);
      pix = fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), fz_round_rect(fz_transform_rect(box, ctm)),
                                    nullptr, 0);
      // A new pixmap's samples are not initialised, and the page paints only where it has content,
      // so the white paper is laid down first.
      fz_clear_pixmap_with_value(ctx, pix, 0xFF);
      dev = fz_new_draw_device(ctx, ctm, pix);
      // The draw device already applies ctm, so the run uses the identity; passing ctm here too
      // would scale the page twice.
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

bool page_draws_nothing(fz_context* ctx, fz_document* doc, int number) {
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
    // The device widens bbox by what the page draws, so it is still empty when nothing was drawn.
    empty = fz_is_empty_rect(bbox);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) { empty = false; }
  return empty;
}

// The lines of each text block of one page.
std::vector<std::vector<std::string>> page_blocks(const fz_stext_page* page) {
  std::vector<std::vector<std::string>> blocks;
  for (const fz_stext_block* b = page->first_block; b != nullptr; b = b->next) {
    if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
    std::vector<std::string>& lines = blocks.emplace_back();
    for (const fz_stext_line* line = b->u.t.first_line; line != nullptr; line = line->next) {
      std::string& raw = lines.emplace_back();
      for (const fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
        // A negative value becomes a huge one in this cast and is replaced like others above
        // 0x10FFFF; surrogate halves are replaced because UTF-8 cannot carry them.
        const auto c = static_cast<char32_t>(ch->c);
        text::append_utf8(raw, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? text::kReplacementChar : c);
      }
    }
  }
  return blocks;
}

}  // namespace

struct PlainPdf::State {
  fz_context* ctx = nullptr;
  fz_document* doc = nullptr;
  // The document goes first, because dropping it needs a live context.
  ~State() {
    if (doc != nullptr) fz_drop_document(ctx, doc);
    if (ctx != nullptr) fz_drop_context(ctx);
  }
};

// A file that cannot be opened does not throw but is recorded in opening_. Check opening() before
// calling the page methods: they pass on the document pointer, which is null after `damaged`.
PlainPdf::PlainPdf(const std::filesystem::path& path) : state_(std::make_unique<State>()) {
  state_->ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (state_->ctx == nullptr) throw std::bad_alloc();
  fz_context* ctx = state_->ctx;
  fz_set_warning_callback(ctx, quiet, nullptr);
  fz_set_error_callback(ctx, quiet, nullptr);
  fz_register_document_handlers(ctx);
  state_->doc = open_document(ctx, platform::native_path(path).c_str());
  if (state_->doc == nullptr) opening_ = Opening::damaged;
  else if (needs_password(ctx, state_->doc)) opening_ = Opening::password;
  else opening_ = Opening::ok;
}

PlainPdf::~PlainPdf() = default;

int PlainPdf::page_count() { return count_pages(state_->ctx, state_->doc); }

// After an error or a late run, read stays false and blocks empty. A cut page still counts as read
// and keeps the text passed on before the limit.
PlainPdf::PageText PlainPdf::text(int number) {
  PageText result;
  fz_stext_page* page = page_text(state_->ctx, state_->doc, number, &result.late, &result.cut);
  if (page == nullptr) return result;
  result.read = true;
  result.blocks = page_blocks(page);
  fz_drop_stext_page(state_->ctx, page);
  return result;
}

bool PlainPdf::draws_nothing(int number) { return page_draws_nothing(state_->ctx, state_->doc, number); }

std::unique_ptr<PlainPdf::GreyPage> PlainPdf::draw_grey(int number, float dpi, int max_side, long long max_pixels,
                                                         bool* late) {
  fz_pixmap* pix = render_grey(state_->ctx, state_->doc, number, &dpi, max_side, max_pixels, late);
  if (pix == nullptr) return nullptr;
  // The private constructor is out of reach for std::make_unique. By now dpi holds the resolution
  // really used, written back by render_grey.
  return std::unique_ptr<GreyPage>(new GreyPage(state_->ctx, pix, dpi));
}

// The context is borrowed from the PlainPdf that drew the page, so a GreyPage must be destroyed
// before that object.
PlainPdf::GreyPage::~GreyPage() {
  fz_drop_pixmap(static_cast<fz_context*>(context_), static_cast<fz_pixmap*>(pixmap_));
}
const unsigned char* PlainPdf::GreyPage::samples() const {
  return fz_pixmap_samples(static_cast<fz_context*>(context_), static_cast<fz_pixmap*>(pixmap_));
}
int PlainPdf::GreyPage::width() const {
  return fz_pixmap_width(static_cast<fz_context*>(context_), static_cast<fz_pixmap*>(pixmap_));
}
int PlainPdf::GreyPage::height() const {
  return fz_pixmap_height(static_cast<fz_context*>(context_), static_cast<fz_pixmap*>(pixmap_));
}
// Bytes from the start of one row to the next; step through samples() by this and not by width().
int PlainPdf::GreyPage::stride() const {
  return static_cast<int>(fz_pixmap_stride(static_cast<fz_context*>(context_), static_cast<fz_pixmap*>(pixmap_)));
}

}  // namespace tolvane::converters::pdf
