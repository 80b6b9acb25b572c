// Optical character recognition, for the pictures and the scanned pages the
// general converter reads.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct Pix;

namespace tolvane::general {

struct StopSignal;

// OCR cannot run at all on this machine (no language data); the text says
// so in Spanish and what to install.
class OcrUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest picture handed to the recogniser, in pixels: about a page of
// A3 at 600 dpi. Larger ones would take gigabytes and minutes; they are
// refused (or, for a PDF page, rendered at a lower resolution).
inline constexpr long long kMaxOcrPixels = 80'000'000;
// The most processor time the recogniser may spend reading one picture;
// past it, it stops with what it has read.
inline constexpr std::chrono::milliseconds kOcrPageBudget{20'000};
// The most processor time recognition of one file (the scanned pages of a
// PDF, the pages of a TIFF) may take: at a second or more a page, a file of
// thousands would otherwise take hours. The pages left are named.
inline constexpr std::chrono::seconds kOcrFileBudget{45};
// Pictures are recognised at no more than this many pixels (about A2 at
// 300 dpi); a larger one is scaled down to it first, which keeps the text
// legible and the recogniser within its budget and well under a gigabyte.
inline constexpr long long kMaxRecognisedPixels = 36'000'000;
// Tesseract keeps coordinates in 16 bits.
inline constexpr int kMaxOcrSide = 30'000;

// What the recogniser read of one picture: the paragraphs read with
// reasonable confidence, as plain text (lines of a paragraph joined), in
// reading order; `cut` when it ran out of its budget, so that what it
// gives is what it read before, and may lack the rest.
struct Recognition {
  std::vector<std::string> paragraphs;
  bool cut = false;
  // Not recognised at all: the picture is so full of specks (noise, a
  // halftone) that the recogniser's layout analysis, which nothing can
  // interrupt, would run for minutes and read nothing.
  bool specks = false;
};

// How many separate marks a picture may hold and still be recognised. A
// page of text has a few thousand (one or two a letter), a dense one at
// 600 dpi a few tens of thousands; noise and halftones have millions.
inline constexpr int kMaxMarks = 200'000;

// What recognises the text of one picture; made by the picture helper
// library (Tesseract), which is loaded only when a page needs it.
class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  virtual Recognition recognise(Pix* grey, int dpi, std::chrono::milliseconds budget) = 0;
  virtual Recognition recognise(const unsigned char* samples, int width, int height, int bytes_per_line, int dpi,
                                std::chrono::milliseconds budget) = 0;
  // From now on a picture being recognised is given up as soon as `stop`
  // is raised (null: never).
  virtual void stop_when(const std::atomic<bool>* stop) = 0;
};

// One recogniser for Spanish and English text. Loading the language data
// takes a good part of a second, so it happens on the first page that needs
// it and is kept for the ones after; a failed load is remembered and not
// tried again. Making one costs nothing: the recogniser's libraries are
// loaded on the first page too. Not for use by two threads at once.
class Ocr {
 public:
  // `datapath` empty: the library's own place for its language data (or
  // TESSDATA_PREFIX).
  explicit Ocr(std::string datapath = {});
  ~Ocr();
  Ocr(const Ocr&) = delete;
  Ocr& operator=(const Ocr&) = delete;

  // What is read of a picture within its budget of processor time. `dpi` <= 0 takes the
  // picture's own resolution when it has a plausible one. Throws
  // OcrUnavailable, or with the reason when the picture helper library
  // cannot be loaded.
  Recognition recognise(Pix* grey, int dpi = 0);
  // The same for 8-bit grey samples, one byte per pixel.
  Recognition recognise(const unsigned char* samples, int width, int height, int bytes_per_line, int dpi);

  // Another budget per picture than kOcrPageBudget (for tests).
  void set_page_budget(std::chrono::milliseconds budget) { budget_ = budget; }

  // At most `threads` threads for each picture (0: as many as the
  // recogniser likes). A program converting several files at once keeps
  // each recognition to one, so that together they do not ask for more
  // cores than there are.
  void keep_to_threads(int threads) { threads_ = threads; }

  // A stop requested through `signal` ends the recognition of a picture at
  // once and fails it, marking its file as cut short (null: never).
  void stop_with(StopSignal* signal) { stop_ = signal; }

 private:
  OcrEngine& engine();
  void limit_threads() const;

  std::string datapath_;
  int threads_ = 0;
  std::chrono::milliseconds budget_ = kOcrPageBudget;
  StopSignal* stop_ = nullptr;
  std::unique_ptr<OcrEngine> engine_;
};

// How a reader tells the log how many pages it is about to recognise.
std::string ocr_log_line(int pages);

// "la página 3", "las páginas 1, 2 y 5", "las páginas 1-12 y 15" (numbers
// from 1, in order).
std::string pages_text(const std::vector<int>& numbers);

// The warning for the pages (from 1) left unread once a file's recognition
// has spent kOcrFileBudget.
std::string ocr_file_budget_warning(const std::vector<int>& pages);

// The warning for a page left unread for its specks (see Recognition);
// `page` 0 for a picture of one page, named `name`.
std::string ocr_specks_warning(int page, const std::string& name = {});

// The warning for a page whose recognition ran out of its budget; `page` 0
// for a picture of one page, named `name`.
std::string ocr_cut_warning(int page, const std::string& name = {});

}  // namespace tolvane::general
