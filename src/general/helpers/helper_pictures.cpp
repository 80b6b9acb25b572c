// The entry of the helper library libtolvane-pictures (Tesseract,
// Leptonica, Exiv2): the one symbol the program looks up when it loads it.
#include "general/services/helpers.hpp"
#include "general/helpers/own_readers.hpp"

extern "C" TOLVANE_HELPER_EXPORT const tolvane::general::HelperEntry tolvane_helper{
    tolvane::general::kHelperVersion, tolvane::general::picture_markdown, tolvane::general::new_tesseract_ocr,
    nullptr};
