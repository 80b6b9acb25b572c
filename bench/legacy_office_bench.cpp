// Where the time of an old Word document goes: LibreOffice starting up
// (a fresh private profile, then quitting once ready), LibreOffice's whole
// conversion to .docx (start included), and our own part (the Word
// converter on the .docx, pictures read back inline); twenty files with a
// LibreOffice each against one for all. Also the .msg and
// .xls readers, which need no LibreOffice.
// Run: build/bin/legacy_office_bench [--benchmark_min_time=...]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converters/docx/docx_markdown.hpp"
#include "general/converter.hpp"
#include "general/services/libreoffice.hpp"

namespace fs = std::filesystem;
using namespace tolvane::general;

namespace {

const std::string kLegacy = TOLVANE_TEST_DATA "/general/legacy/";

void BM_OfficeStart(benchmark::State& state) {
  const auto office = find_office(OfficeLookup::from_environment());
  if (!office) return state.SkipWithError("LibreOffice no está instalado");
  for (auto _ : state) office_start_only(*office, std::chrono::seconds(120));
}
BENCHMARK(BM_OfficeStart)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OfficeConvertDoc(benchmark::State& state) {
  const auto office = find_office(OfficeLookup::from_environment());
  if (!office) return state.SkipWithError("LibreOffice no está instalado");
  for (auto _ : state) OfficeConversion c(*office, kLegacy + "documento.doc", "docx", std::chrono::seconds(120));
}
BENCHMARK(BM_OfficeConvertDoc)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OursOnTheDocx(benchmark::State& state) {
  const auto office = find_office(OfficeLookup::from_environment());
  if (!office) return state.SkipWithError("LibreOffice no está instalado");
  const OfficeConversion c(*office, kLegacy + "documento.doc", "docx", std::chrono::seconds(120));
  for (auto _ : state) {
    auto r = tolvane::converters::docx_to_markdown(c.output(), c.scratch(), "assets", "documento");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_OursOnTheDocx)->Unit(benchmark::kMicrosecond);

void BM_WholeDoc(benchmark::State& state) {
  GeneralConverter converter;
  for (auto _ : state) benchmark::DoNotOptimize(converter.convert(kLegacy + "documento.doc", true));
}
BENCHMARK(BM_WholeDoc)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Twenty .doc files through the general converter, as a run gives them:
// each with a LibreOffice of its own (range 0), or handed to one
// LibreOffice ahead of their turn (range 1).
void BM_TwentyDocs(benchmark::State& state) {
  if (!find_office(OfficeLookup::from_environment())) return state.SkipWithError("LibreOffice no está instalado");
  const OfficeConversion::Folder folder;
  std::vector<fs::path> files;
  for (int i = 0; i < 20; ++i) {
    files.push_back(folder.path / ("documento" + std::to_string(i) + ".doc"));
    fs::copy_file(kLegacy + "documento.doc", files.back());
  }
  for (auto _ : state) {
    GeneralConverter converter;
    if (state.range(0) == 1) converter.begin_run(files);
    for (const auto& f : files) benchmark::DoNotOptimize(converter.convert(f, true));
    converter.end_run();
  }
}
BENCHMARK(BM_TwentyDocs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Msg(benchmark::State& state) {
  GeneralConverter converter;
  for (auto _ : state) benchmark::DoNotOptimize(converter.convert(kLegacy + "testMSG.msg", true));
}
BENCHMARK(BM_Msg)->Unit(benchmark::kMicrosecond);

void BM_Xls(benchmark::State& state) {
  GeneralConverter converter;
  for (auto _ : state) benchmark::DoNotOptimize(converter.convert(kLegacy + "libro.xls", true));
}
BENCHMARK(BM_Xls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
