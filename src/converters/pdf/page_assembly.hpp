// Page assembly: the page model (page_model.hpp) built from what one run
// of a page through MuPDF gathered. The characters come from the
// structured text with boxes of our own, the words from the characters,
// and the tables from the ruled grids found among the drawn segments, each
// cell holding the characters whose centres lie inside it. Document
// assembly, which joins the pages, is assembly.hpp's.
#pragma once

#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "converters/pdf/lattice.hpp"
#include "converters/pdf/page_model.hpp"

namespace tolvane::converters::pdf {

// The model of a page of `bounds` whose run gave `text`. `segments` are
// the page's drawn segments, or null when tables are not wanted; `doc` and
// `page` are asked for the full names of fonts MuPDF cut short. Only C++
// throws from here: MuPDF's errors are caught inside.
Page assemble_page(fz_context* ctx, pdf_document* doc, fz_page* page, fz_stext_page* text,
                   fz_rect bounds, const std::vector<Segment>* segments);

}  // namespace tolvane::converters::pdf
