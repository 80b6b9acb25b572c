// ToUnicode maps of fonts with two-byte identity encodings.
//
// MuPDF 1.21 turns a font's ToUnicode map into one indexed by character id
// by looking up every code of the font's encoding in it: 65,536 lookups for
// each font with an Identity-H or -V encoding, the usual encoding of the
// embedded fonts of word processors, before a single character is read.
// When the encoding is the plain identity (codes are character ids) and the
// map has no one-to-many entries and builds on no other map, the map is its
// own result: each lookup in it gives what the rebuilt one would. The linker
// routes MuPDF's calls through this function (--wrap, set on the MuPDF
// target, which links this file into every program that links MuPDF);
// everything else goes on to MuPDF's own.
extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <type_traits>

#include "mupdf_version.hpp"  // beside this file: the wrappers build without the project's include path

namespace {

bool is_plain_two_byte_identity(const pdf_cmap* encoding) {
  return encoding != nullptr && encoding->usecmap == nullptr && encoding->rlen == 1 &&
         encoding->xlen == 0 && encoding->mlen == 0 && encoding->ranges[0].low == 0 &&
         encoding->ranges[0].high == 0xFFFF && encoding->ranges[0].out == 0;
}

}  // namespace

extern "C" {

void __real_pdf_load_to_unicode(fz_context* ctx, pdf_document* doc, pdf_font_desc* font,
                                const char** strings, char* collection, pdf_obj* cmapstm);

void __wrap_pdf_load_to_unicode(fz_context* ctx, pdf_document* doc, pdf_font_desc* font,
                                const char** strings, char* collection, pdf_obj* cmapstm) {
  if (!pdf_is_stream(ctx, cmapstm) || !is_plain_two_byte_identity(font->encoding)) {
    __real_pdf_load_to_unicode(ctx, doc, font, strings, collection, cmapstm);
    return;
  }
  // Loaded maps are kept in MuPDF's store, so loading one again below when
  // it does not qualify costs little.
  pdf_cmap* map = pdf_load_embedded_cmap(ctx, doc, cmapstm);
  if (map->mlen != 0 || map->usecmap != nullptr) {
    pdf_drop_cmap(ctx, map);
    __real_pdf_load_to_unicode(ctx, doc, font, strings, collection, cmapstm);
    return;
  }
  font->to_unicode = map;  // our reference passes to the font
  font->size += pdf_cmap_size(ctx, map);
  // The rest of MuPDF's work (the glyph-name table of a simple font).
  if (strings != nullptr) __real_pdf_load_to_unicode(ctx, doc, font, strings, nullptr, nullptr);
}

}  // extern "C"

// The linker joins the three by name alone: a signature that changed in
// MuPDF's header must stop the build, not corrupt the call.
static_assert(std::is_same_v<decltype(&pdf_load_to_unicode), decltype(&__wrap_pdf_load_to_unicode)>,
              "pdf_load_to_unicode in MuPDF's header no longer has the wrapper's signature");
static_assert(std::is_same_v<decltype(&pdf_load_to_unicode), decltype(&__real_pdf_load_to_unicode)>,
              "pdf_load_to_unicode in MuPDF's header no longer has the signature we call it by");
