// Full font names for the ones MuPDF cut short. MuPDF keeps a font's name
// in a 32-byte buffer, so a longer BaseFont arrives cut to 31 bytes; the
// words' font names (which tell bold, italic and monospaced text apart)
// would then depend on where the cut fell. The full name is found among the
// page's own font resources.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace tolvane::converters::pdf {

// Replaces each name that MuPDF cut at 31 bytes by the BaseFont it was cut
// from. When several BaseFonts begin alike, the one whose dictionary loads
// as the font itself wins; failing that, the first.
void restore_cut_font_names(fz_context* ctx, pdf_document* doc, pdf_page* page,
                            const std::vector<fz_font*>& fonts, std::vector<std::string>& names);

}  // namespace tolvane::converters::pdf
