// The MuPDF release our code that reaches into MuPDF was written against.
//
// The wrappers of MuPDF's own functions (mupdf_unicode.cpp) and the lending
// of glyph advances (glyph_advances.cpp) read and write MuPDF's structures
// directly: its character maps, its font descriptors, the block array of its
// advance cache. Those are no interface MuPDF keeps from one release to the
// next, so another release must fail the build here rather than build and
// then misread a structure at run time. Checking a new release means reading
// its pdf/cmap.h, pdf/font.h and fitz/font.h (and pdf_load_to_unicode and
// fz_advance_glyph in its sources) against this code, then widening the test.
#pragma once

extern "C" {
#include <mupdf/fitz/version.h>
}

#if !defined(FZ_VERSION_MAJOR) || FZ_VERSION_MAJOR != 1 || FZ_VERSION_MINOR != 21
#error "The MuPDF wrappers and the glyph-advance lending were written for MuPDF 1.21 (Debian 12): check them against this release's headers and sources before allowing it in mupdf_version.hpp"
#endif
