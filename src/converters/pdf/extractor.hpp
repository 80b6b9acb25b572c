// The PDF extractor: the only code that knows MuPDF (extractor.cpp, with the
// page device, glyph advances, font names and page assembly beside it). It
// opens a document and turns one page at a time into the plain page model
// (page_model.hpp).
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "converters/pdf/page_model.hpp"

namespace tolvane::converters::pdf {

// A document that cannot be opened or read. The message is a Spanish
// sentence for the user.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An open PDF document with its own MuPDF context, so that conversions never
// share state. Closed when the object goes away, on every path.
class PdfDocument {
 public:
  // Opens the file, repairing a damaged cross-reference table where MuPDF
  // can. A document encrypted with an empty user password opens; one that
  // needs a password throws PdfError, as does anything unreadable.
  explicit PdfDocument(const std::filesystem::path& path);
  // The same for a document held in memory (the fuzzer's way in).
  static PdfDocument from_bytes(std::string bytes);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;
  PdfDocument(PdfDocument&&) noexcept;

  int page_count() const;

  // Loads page `index` (from 0), runs its content and annotations once
  // through the text extractor and the path recorder, and returns its
  // model; the page itself is dropped before this returns. With
  // `find_tables` false no drawings are recorded and no tables reported.
  Page page(int index, bool find_tables) const;

 private:
  struct Impl;
  PdfDocument();
  void open(const std::string& name, const std::filesystem::path* path);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvane::converters::pdf
