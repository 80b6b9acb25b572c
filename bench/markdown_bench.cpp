// Throughput of the Markdown writers on the hot paths: the workbook
// converter's cell text (every cell of a sheet) and the PDF converter's word
// escaping (every word of a page), and the general readers' prose escaping.
// Run: build/bin/markdown_bench
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "markdown/escape.hpp"
#include "markdown/table.hpp"

namespace md = tolvane::markdown;

namespace {

// Words and cell texts in the mix a technical document or sheet has: most
// need nothing, a few need a backslash or hold a line break.
std::vector<std::string> sample(const std::vector<const char*>& kinds, std::size_t n) {
  std::mt19937 rng(7);
  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) out.emplace_back(kinds[rng() % kinds.size()]);
  return out;
}

const std::vector<std::string>& cells() {
  static const auto v = sample({"Madrid", "12345.67", "2024-01-05", "Proveedor S.A.", "N/A", "Año fiscal",
                                "a|b", "línea\nnueva", "C:\\ruta", "código_de_cliente"},
                               1 << 18);
  return v;
}

const std::vector<std::string>& words() {
  static const auto v = sample({"the", "quick", "brown", "fox", "función", "value", "2024", "max_retry_count",
                                "a*b", "__init__"},
                               1 << 18);
  return v;
}

void BM_CellText(benchmark::State& state) {
  std::string out;
  out.reserve(8 << 20);
  for (auto _ : state) {
    out.clear();
    for (const std::string& c : cells()) md::append_cell_text<md::kLiteralCell>(out, c);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cells().size()));
}
BENCHMARK(BM_CellText);

void BM_PdfWords(benchmark::State& state) {
  std::string out;
  out.reserve(8 << 20);
  for (auto _ : state) {
    out.clear();
    for (const std::string& w : words()) {
      if (w.find_first_of("\\*_") == std::string::npos)
        out += w;
      else
        md::append_escaped(out, w, md::kPdf);
      out += ' ';
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words().size()));
}
BENCHMARK(BM_PdfWords);

void BM_Prose(benchmark::State& state) {
  std::string text;
  for (const std::string& w : words()) {
    text += w;
    text += text.size() % 97 == 0 ? '\n' : ' ';
  }
  for (auto _ : state) benchmark::DoNotOptimize(md::escape_prose(text, md::kProse));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Prose);

}  // namespace

BENCHMARK_MAIN();
