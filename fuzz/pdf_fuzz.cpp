// The PDF converter under arbitrary input, two ways in chosen by the first
// byte: the rest as a PDF document (MuPDF, the extractor, the layout and the
// assembly), or the rest read as page models built from the bytes (the
// layout and the assembly alone, with words, sizes and tables no extractor
// would report). Either gives valid UTF-8 or a clear failure; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "converters/pdf/assembly.hpp"
#include "converters/pdf/extractor.hpp"
#include "text/unicode.hpp"

namespace pdf = tolvane::converters::pdf;

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  double number() {  // -256 .. 1024 in quarter units
    const int v = (byte() << 8) | byte();
    return static_cast<double>(v % 5120) / 4.0 - 256.0;
  }
  std::string text() {
    const size_t n = byte() % 24;
    std::string s;
    for (size_t i = 0; i < n && at < size; ++i) s += static_cast<char>(byte());
    return tolvane::text::repair_utf8(s);
  }
};

const char* const kFonts[] = {"",          "Helvetica", "ABCDEF+Arial-BoldMT", "Times-Italic",
                              "Courier",   "X-BoldItalic", "Minion-Bd", "Consolas,It"};

pdf::Page page_from(Reader& r) {
  pdf::Page p;
  p.height = r.byte() % 4 == 0 ? 0 : r.number();
  for (int i = 0, n = r.byte() % 64; i < n; ++i) {
    pdf::Word w;
    w.text = r.text();
    w.x0 = r.number();
    w.x1 = w.x0 + r.byte();
    w.top = r.number();
    w.size = r.byte() / 4.0;
    w.bottom = w.top + w.size;
    w.fontname = kFonts[r.byte() % 8];
    p.char_sizes.insert(p.char_sizes.end(), r.byte() % 40, w.size);
    p.words.push_back(std::move(w));
  }
  if (r.byte() % 2) {
    pdf::Table t;
    t.bbox = {r.number(), r.number(), r.number(), r.number()};
    for (int row = 0, rows = r.byte() % 5; row < rows; ++row) {
      t.rows.emplace_back();
      for (int c = 0, cols = r.byte() % 5; c < cols; ++c)
        t.rows.back().push_back(r.byte() % 3 ? pdf::Cell(r.text()) : pdf::Cell());
    }
    p.tables.push_back(std::move(t));
  }
  return p;
}

void check(const std::string& markdown) {
  if (!tolvane::text::is_valid_utf8(markdown)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    try {
      pdf::PdfDocument doc =
          pdf::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
      pdf::Assembler assembler(true);
      for (int i = 0; i < doc.page_count() && i < 8; ++i) assembler.add_page(doc.page(i, true));
      check(assembler.finish());
    } catch (const pdf::PdfError&) {
      // A clear failure is a fine answer to bytes that are no PDF.
    }
    return 0;
  }
  Reader r{data + 1, size - 1};
  pdf::Assembler assembler(r.byte() % 2 == 0);
  for (int i = 0, n = 1 + r.byte() % 4; i < n; ++i) {
    pdf::Page page = page_from(r);
    pdf::HeadingLevels levels;
    for (int k = 0, m = r.byte() % 5; k < m; ++k) levels.emplace_back(r.byte() / 4.0, k + 1);
    for (const pdf::Block& b : pdf::render_page(page, levels, true)) check(b.text);
    assembler.add_page(std::move(page));
  }
  check(assembler.finish());
  return 0;
}
