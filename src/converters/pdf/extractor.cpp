// Opening a PDF with MuPDF and running its pages: the document, the run of
// each page through our device (page_device.cpp), and the refusals of a page
// that runs too long or draws too much. What the run gathered becomes the
// page model in page_assembly.cpp.
//
// MuPDF reports errors by longjmp (fz_try/fz_catch), C++ by exceptions, and
// the two must never meet. The rules this file keeps, as do the others of
// this folder that call MuPDF:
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
#include "converters/pdf/page_tree.hpp"

#include <chrono>
#include <algorithm>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "converters/pdf/glyph_advances.hpp"
#include "converters/pdf/mupdf_failure.hpp"
#include "converters/pdf/page_assembly.hpp"
#include "converters/pdf/page_device.hpp"
#include "platform/native_path.hpp"
#include "io/deadline.hpp"
#include "io/disk.hpp"
#include "text/limits.hpp"

namespace tolvane::converters::pdf {

namespace {

// The most processor time one page may take to run: forms nested deep and
// drawn many times each can make a page of a few kilobytes run for hours.
constexpr std::chrono::seconds kPageDeadline{10};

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
      pages = walked_page_count(ctx, doc);
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stream); }
  fz_catch(ctx) { failure.take(ctx); }
  impl_->doc = doc;
  if (!failure.failed && pages < 0)
    throw PdfError("No se pudo abrir el PDF «" + name + "»: " + std::string(kPageTreeRefusal));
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
    glyphs = drawn_glyphs(dev);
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

  return assemble_page(ctx, impl_->doc, page, text, bounds,
                       find_tables && !sink.overflow ? &sink.segments : nullptr);
}

}  // namespace tolvane::converters::pdf
