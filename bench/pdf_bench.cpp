// The PDF converter's own costs: the layout of a page model (no PDF
// involved), and the whole conversion of a generated 50-page document.
// Run: build/bin/pdf_bench. The comparison with pdftotext over whole
// processes is bench/pdf_vs_pdftotext.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "converters/pdf/assembly.hpp"
#include "converters/pdf/layout.hpp"
#include "converters/pdf/pdf_markdown.hpp"
#include "pdf_writer.hpp"
#include "io/disk.hpp"

namespace pdf = tolvane::converters::pdf;

namespace {

// A dense page: 60 lines of 12 words in three fonts.
pdf::Page dense_page() {
  pdf::Page page;
  page.height = 842;
  const char* fonts[] = {"ABCDEF+Arial-BoldMT", "ABCDEF+ArialMT", "ABCDEF+Courier"};
  for (int line = 0; line < 60; ++line) {
    double x = 72;
    for (int w = 0; w < 12; ++w) {
      pdf::Word word;
      // Words 0, 5 and 10 of a line have 15 characters and the other nine have 7, which averages
      // (45 + 63) / 12 = 9.
      word.text = w % 5 == 0 ? "max_retry_count" : "palabra";
      word.x0 = x;
      // Five points per character: the first word runs from 72 to 147, and the next starts at 150
      // after a gap of 3.
      word.x1 = x + 5.0 * static_cast<double>(word.text.size());
      word.top = 60 + 12.0 * line;
      word.bottom = word.top + 10;
      word.size = 10;
      word.fontname = fonts[(line + w / 4) % 3];
      x = word.x1 + 3;
      page.words.push_back(word);
    }
  }
  // One size per character: 60 lines of 12 words at 9 characters on average, 6,480 in all.
  // Changing the words above means changing the 9 too.
  page.char_sizes.assign(60 * 12 * 9, 10.0);
  return page;
}

// The page is built once outside the loop, while each iteration gets a new assembler so that no
// pages pile up from the one before. Items are words, 720 per iteration.
void BM_LayoutOnePage(benchmark::State& state) {
  const pdf::Page page = dense_page();
  for (auto _ : state) {
    pdf::Assembler a(true);
    a.add_page(page);
    benchmark::DoNotOptimize(a.finish());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(page.words.size()));
}
BENCHMARK(BM_LayoutOnePage);

// Generating and writing the PDF stays outside the timing, but each iteration opens the file again
// by its path. Items are pages.
void BM_Convert50Pages(benchmark::State& state) {
  std::vector<pdf::testing::TestPage> pages(50);
  for (int i = 0; i < 50; ++i) {
    auto& p = pages[static_cast<std::size_t>(i)];
    p.texts.push_back({"Helvetica", 8, 72, 40, "Cabecera del informe"});
    for (int l = 0; l < 45; ++l)
      p.texts.push_back({l % 7 ? "Helvetica" : "Helvetica-Bold", 10, 72, 80.0 + 14 * l,
                         "linea de texto corriente con max_retry_count y otras palabras mas"});
    // Odd indexes get a ruled grid, so 25 of the 50 pages have one.
    if (i % 2) pdf::testing::add_grid(p, 72, 500, 100, 15, 4, 5);
  }
  const auto file = std::filesystem::temp_directory_path() / "tolvane-pdf-bench-50.pdf";
  tolvane::io::write_file(file, pdf::testing::make_pdf(pages));
  for (auto _ : state) benchmark::DoNotOptimize(tolvane::converters::pdf_to_markdown(file));
  state.SetItemsProcessed(state.iterations() * 50);
  std::filesystem::remove(file);
}
BENCHMARK(BM_Convert50Pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
