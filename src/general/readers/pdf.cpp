// PDF files (.pdf), read leniently: the general converter reads a PDF only
// when the PDF converter has failed on it or found no text, so this reading
// asks for no more than the text of each page, block by block, and
// writes each block as a paragraph. A page that cannot be read is skipped
// with a warning; the others still count.
//
// A page without any text is most often a scan: it is drawn in grey at 300
// dpi and its text recognised by Tesseract, and the warnings name those
// pages so that the reader checks their figures and names.
//
// MuPDF itself is reached through the PDF converter's plain reading.
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "converters/pdf/page_tree.hpp"
#include "converters/pdf/plain_reading.hpp"
#include "general/readers/pieces.hpp"
#include "general/services/ocr.hpp"
#include "general/readers/readers.hpp"
#include "platform/cpu_time.hpp"
#include "io/disk.hpp"
#include "text/limits.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

// A page is drawn for the recogniser at no more than kMaxRecognisedPixels:
// a poster-sized page is drawn at a lower resolution rather than taking
// gigabytes and minutes.
constexpr long long kMaxPdfOcrPixels = kMaxRecognisedPixels;
// At most this many pages of one file are recognised; at about a quarter
// of a second a page and more, a file of thousands of empty pages would
// otherwise take hours. The warning names the pages left.
constexpr std::size_t kMaxOcrPages = 200;

// A page that takes longer than this to read or draw is skipped with a
// warning.
constexpr auto kPageDeadline = converters::pdf::PlainPdf::kPageDeadline;
constexpr std::size_t kMaxPageGlyphs = converters::pdf::PlainPdf::kMaxPageGlyphs;

// The resolution scanned pages are drawn at for the recogniser.
constexpr float kOcrDpi = 300;

// The text blocks of one page, each as one line of text.
std::vector<std::string> page_blocks(const std::vector<std::vector<std::string>>& page) {
  std::vector<std::string> blocks;
  for (const std::vector<std::string>& lines : page) {
    std::string raw;
    for (const std::string& line : lines) {
      if (!raw.empty()) break_wrapped_line(raw);
      raw += line;
    }
    std::string block = one_line(raw);
    if (!block.empty()) blocks.push_back(markdown::escape_prose(block, markdown::kProse));
  }
  return blocks;
}

// What the reading knows of each page (numbers from 0 unless said).
struct Pages {
  std::vector<std::vector<std::string>> texts;  // the blocks of each page
  std::vector<int> without_text;                // pages that draw something but hold no text
  std::vector<int> too_slow;                    // from 1
  std::vector<int> left_out;                    // not recognised for the bounds on OCR, from 1
};

// The text layer of every page, with a warning for each page that could
// not be read, or only in part.
Pages read_text_layer(converters::pdf::PlainPdf& doc, int count, const ReadOptions& options) {
  Pages pages;
  pages.texts.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    converters::pdf::PlainPdf::PageText page = doc.text(i);
    if (page.cut)
      add_warning(options, "la página " + std::to_string(i + 1) + " tiene más de " +
                          std::to_string(kMaxPageGlyphs / 1000000) +
                          " millones de caracteres y solo se leyó en parte");
    if (page.late) {
      add_warning(options, "la página " + std::to_string(i + 1) + " tarda más de " +
                          std::to_string(kPageDeadline.count()) + " s en leerse y se omitió");
      pages.too_slow.push_back(i + 1);
      continue;
    }
    if (!page.read) {
      add_warning(options, "la página " + std::to_string(i + 1) + " no se pudo leer");
      continue;
    }
    pages.texts[i] = page_blocks(page.blocks);
    if (pages.texts[i].empty() && !doc.draws_nothing(i)) pages.without_text.push_back(i);
  }
  return pages;
}

// Text recognition of the pages without text, within its bounds on pages
// and time; the pages left are named in a warning.
void recognise_scans(converters::pdf::PlainPdf& doc, Pages& pages, const ReadOptions& options) {
  if (pages.without_text.size() > kMaxOcrPages) {
    std::vector<int> rest;
    for (std::size_t k = kMaxOcrPages; k < pages.without_text.size(); ++k)
      rest.push_back(pages.without_text[k] + 1);
    pages.without_text.resize(kMaxOcrPages);
    pages.left_out = rest;
    add_warning(options, "solo se reconocen con OCR las " + std::to_string(kMaxOcrPages) +
                        " primeras páginas sin texto de un archivo; no se leyeron " + pages_text(rest));
  }
  if (pages.without_text.empty()) return;
  Ocr local;
  Ocr& ocr = options.ocr != nullptr ? *options.ocr : local;
  inform(options, ocr_log_line(static_cast<int>(pages.without_text.size())));
  std::vector<int> recognised;  // page numbers from 1
  std::string unavailable;
  const auto started = platform::thread_cpu_time();
  for (std::size_t k = 0; k < pages.without_text.size(); ++k) {
    const int i = pages.without_text[k];
    if (platform::thread_cpu_time() - started > kOcrFileBudget) {
      std::vector<int> rest;
      for (std::size_t r = k; r < pages.without_text.size(); ++r)
        rest.push_back(pages.without_text[r] + 1);
      add_warning(options, ocr_file_budget_warning(rest));
      pages.left_out.insert(pages.left_out.begin(), rest.begin(), rest.end());
      break;
    }
    bool late = false;
    const std::unique_ptr<converters::pdf::PlainPdf::GreyPage> pix =
        doc.draw_grey(i, kOcrDpi, kMaxOcrSide, kMaxPdfOcrPixels, &late);
    if (late) {
      add_warning(options, "la página " + std::to_string(i + 1) + " tarda más de " +
                          std::to_string(kPageDeadline.count()) +
                          " s en dibujarse para el OCR y no se reconoció");
      pages.too_slow.push_back(i + 1);
      continue;
    }
    if (!pix) {
      add_warning(options, "la página " + std::to_string(i + 1) + " no se pudo leer");
      continue;
    }
    try {
      Recognition read = ocr.recognise(pix->samples(), pix->width(), pix->height(), pix->stride(),
                                       static_cast<int>(pix->dpi() + 0.5F));
      if (read.cut) add_warning(options, ocr_cut_warning(i + 1));
      if (read.specks) {
        add_warning(options, ocr_specks_warning(i + 1));
        pages.left_out.push_back(i + 1);
      }
      for (std::string& p : read.paragraphs) pages.texts[i].push_back(markdown::escape_prose(p, markdown::kProse));
    } catch (const OcrUnavailable& e) {
      unavailable = e.what();
      break;
    }
    if (!pages.texts[i].empty()) recognised.push_back(i + 1);
  }
  if (!recognised.empty())
    add_warning(options, "el texto de " + pages_text(recognised) +
                        " procede de reconocimiento óptico (OCR): conviene comprobar cifras y nombres");
  if (!unavailable.empty()) {
    // A scan that cannot be recognised has nothing else to give.
    const bool no_text = std::all_of(pages.texts.begin(), pages.texts.end(),
                                     [](const std::vector<std::string>& t) { return t.empty(); });
    if (no_text) throw std::runtime_error(unavailable);
    add_warning(options, unavailable);
  }
}

// The blocks in page order. Nothing read because pages took too long, or
// before the bounds on recognition stopped it, is a refusal, not a file
// without text.
std::string joined_or_refused(Pages& pages, const std::string& name) {
  std::vector<std::string> blocks;
  for (auto& page : pages.texts)
    for (std::string& b : page) blocks.push_back(std::move(b));
  std::sort(pages.left_out.begin(), pages.left_out.end());
  if (blocks.empty() && !pages.left_out.empty())
    throw text::TooLarge("«" + name + "»: no se encontró texto en las páginas que se reconocieron con OCR, y " +
                         pages_text(pages.left_out) + " quedaron sin reconocer por los límites del OCR");
  if (blocks.empty() && !pages.too_slow.empty()) {
    std::sort(pages.too_slow.begin(), pages.too_slow.end());
    throw text::TooLarge("«" + name + "»: " + pages_text(pages.too_slow) + " tarda" +
                         (pages.too_slow.size() == 1 ? "" : "n") + " más de " +
                         std::to_string(kPageDeadline.count()) +
                          " s en leerse o dibujarse para el OCR y el archivo no tiene otro texto");
  }
  return join_blocks(blocks);
}

}  // namespace

std::string read_pdf(const std::filesystem::path& path, const ReadOptions& options) {
  const std::string name = io::path_text(path.filename());
  converters::pdf::PlainPdf doc(path);
  // MuPDF's own message (in English, about the file's internals) would not
  // help the user; what it means for them is said here.
  if (doc.opening() == converters::pdf::PlainPdf::Opening::damaged)
    throw std::runtime_error("«" + name + "» no es un PDF válido o está dañado");
  if (doc.opening() == converters::pdf::PlainPdf::Opening::password)
    throw std::runtime_error("«" + name + "» está protegido con contraseña");
  const int count = doc.page_count();
  if (count == converters::pdf::PlainPdf::kTreeTooLarge)
    throw std::runtime_error("«" + name + "»: " + converters::pdf::kPageTreeRefusal);
  if (count < 0) throw std::runtime_error("«" + name + "» no es un PDF válido o está dañado");

  Pages pages = read_text_layer(doc, count, options);
  recognise_scans(doc, pages, options);
  return joined_or_refused(pages, name);
}

}  // namespace tolvane::general
