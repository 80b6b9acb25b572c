// The recogniser as the readers see it: a front that loads the picture
// helper library, and with it Tesseract, on the first page to recognise.
#include "general/ocr.hpp"

#include "general/helpers.hpp"

namespace tolvane::general {

Ocr::Ocr(std::string datapath) : datapath_(std::move(datapath)) {}

Ocr::~Ocr() = default;

// Without its helper library the recogniser is as unavailable as without
// its language data: a scanned PDF still gives its other pages, and the
// message says what is missing.
OcrEngine& Ocr::engine() {
  if (!engine_) {
    try {
      engine_.reset(load_helper("pictures").new_ocr(datapath_.c_str()));
    } catch (const std::runtime_error& e) {
      throw OcrUnavailable(e.what());
    }
  }
  return *engine_;
}

std::vector<std::string> Ocr::recognise(Pix* grey, int dpi) { return engine().recognise(grey, dpi); }

std::vector<std::string> Ocr::recognise(const unsigned char* samples, int width, int height,
                                        int bytes_per_line, int dpi) {
  return engine().recognise(samples, width, height, bytes_per_line, dpi);
}

std::string ocr_log_line(int pages) {
  return "   🔎 Reconociendo texto (OCR) en " + std::to_string(pages) +
         (pages == 1 ? " página…" : " páginas…");
}

}  // namespace tolvane::general
