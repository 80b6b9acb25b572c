// The readers whose libraries are heavy (Tesseract and Leptonica with
// Exiv2 for pictures, TagLib for sound files, libgsf for Outlook messages and old
// workbooks)
// live in helper libraries beside the program, loaded when the first file
// that needs one comes. A process that converts a text file, a Word
// document or a PDF never loads them, and starts in a fraction of the time.
#pragma once

#include <filesystem>
#include <string_view>

#include "general/readers/readers.hpp"

namespace tolvane::general {

class OcrEngine;

// How a helper library exports its entry.
#ifdef _WIN32
#define TOLVANE_HELPER_EXPORT __declspec(dllexport)
#else
#define TOLVANE_HELPER_EXPORT __attribute__((visibility("default")))
#endif

// Changed with HelperEntry: a helper from another build is refused.
inline constexpr int kHelperVersion = 2;

// What a helper library hands over, under the one exported name
// `tolvane_helper`.
struct HelperEntry {
  int version;
  // The reader of the helper's formats.
  Reader read;
  // A new text recogniser (`datapath` empty: the library's own place for its
  // language data); null in helpers without one.
  OcrEngine* (*new_ocr)(const char* datapath);
  // Whether an Excel 97–2003 workbook holds formula cells, which its own
  // reader leaves out; null in helpers without it.
  bool (*workbook_has_formulas)(const std::filesystem::path& path);
};

// The helper library `name` ("pictures", "sound", "ole"), loaded once
// and kept for the rest of the process. Throws, with a Spanish message
// naming the file that is missing or broken, when it cannot be loaded.
const HelperEntry& load_helper(std::string_view name);

}  // namespace tolvane::general
