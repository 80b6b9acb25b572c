// What the helper libraries are made of: the readers and the recogniser
// that the program itself reaches only through general/services/helpers.hpp.
#pragma once

#include <filesystem>
#include <string>

#include "general/readers/readers.hpp"

namespace tolvane::general {

class OcrEngine;

std::string picture_markdown(const std::filesystem::path& path, const ReadOptions& options);  // readers/image.cpp
std::string sound_markdown(const std::filesystem::path& path, const ReadOptions& options);    // readers/audio.cpp
std::string message_markdown(const std::filesystem::path& path, const ReadOptions& options);  // readers/msg.cpp

// Whether an Excel 97–2003 workbook holds a formula cell (readers/xls_formulas.cpp).
bool workbook_has_formulas(const std::filesystem::path& path);

// A Tesseract recogniser for Spanish and English (services/ocr_tesseract.cpp).
OcrEngine* new_tesseract_ocr(const char* datapath);

}  // namespace tolvane::general
