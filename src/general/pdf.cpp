// PDF files (.pdf), read leniently: the general converter reads a PDF only
// when the PDF converter has failed on it or found no text, so this reading
// asks MuPDF for no more than the text of each page, block by block, and
// writes each block as a paragraph. A page that cannot be read is skipped
// with a warning; the others still count.
//
// MuPDF reports errors by longjmp (fz_try/fz_catch) and C++ by exceptions,
// and the two must never meet: each MuPDF call that can fail runs inside
// fz_try in a small function that holds nothing with a destructor, and the
// structured text is walked afterwards as the plain data it is.
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

#include "general/markdown.hpp"
#include "general/readers.hpp"
#include "text/files.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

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

fz_stext_page* page_text(fz_context* ctx, fz_document* doc, int number) {
  fz_stext_page* volatile page = nullptr;
  fz_stext_options options;
  std::memset(&options, 0, sizeof options);
  // Characters drawn outside the page are not part of what it shows.
  options.flags = FZ_STEXT_MEDIABOX_CLIP;
  fz_try(ctx) { page = fz_new_stext_page_from_page_number(ctx, doc, number, &options); }
  fz_catch(ctx) { page = nullptr; }
  return page;
}

// The text blocks of one page, each as one line of text.
std::vector<std::string> page_blocks(const fz_stext_page* page) {
  std::vector<std::string> blocks;
  for (const fz_stext_block* b = page->first_block; b != nullptr; b = b->next) {
    if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
    std::string raw;
    for (const fz_stext_line* line = b->u.t.first_line; line != nullptr; line = line->next) {
      // Lines of a block join with a blank, except after a hyphen that ends
      // a word: "max-" and "value" give "max-value", and a word divided at
      // the line's end stays one word, hyphen and all.
      if (!raw.empty() && !(raw.back() == '-' && raw.size() > 1 && text::is_letter(text::cp_before(raw, raw.size() - 1))))
        raw += ' ';
      for (const fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
        const auto c = static_cast<char32_t>(ch->c);
        text::append_utf8(raw, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? text::kReplacementChar : c);
      }
    }
    std::string block = one_line(raw);
    if (!block.empty()) blocks.push_back(escape_prose(block));
  }
  return blocks;
}

}  // namespace

std::string read_pdf(const std::filesystem::path& path, const ReadOptions& options) {
  const std::string name = text::path_text(path.filename());
  std::unique_ptr<fz_context, ContextDrop> ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
  if (!ctx) throw std::bad_alloc();
  fz_set_warning_callback(ctx.get(), quiet, nullptr);
  fz_set_error_callback(ctx.get(), quiet, nullptr);
  fz_register_document_handlers(ctx.get());

  const auto drop_document = [&ctx](fz_document* d) { fz_drop_document(ctx.get(), d); };
  std::unique_ptr<fz_document, decltype(drop_document)> doc(
      open_document(ctx.get(), text::path_text(path).c_str()), drop_document);
  // MuPDF's own message (in English, about the file's internals) would not
  // help the user; what it means for them is said here.
  if (!doc) throw std::runtime_error("«" + name + "» no es un PDF válido o está dañado");
  if (needs_password(ctx.get(), doc.get()))
    throw std::runtime_error("«" + name + "» está protegido con contraseña");
  const int pages = count_pages(ctx.get(), doc.get());
  if (pages < 0) throw std::runtime_error("«" + name + "» no es un PDF válido o está dañado");

  const auto drop_page = [&ctx](fz_stext_page* p) { fz_drop_stext_page(ctx.get(), p); };
  std::vector<std::string> blocks;
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<fz_stext_page, decltype(drop_page)> page(page_text(ctx.get(), doc.get(), i),
                                                             drop_page);
    if (!page) {
      avisar(options, "la página " + std::to_string(i + 1) + " no se pudo leer");
      continue;
    }
    for (std::string& b : page_blocks(page.get())) blocks.push_back(std::move(b));
  }
  return join_blocks(blocks);
}

}  // namespace tolvane::general
