// The engine's own costs, apart from any converter's: loading it, one small
// text file through the routing and the cleaner (the conversion itself), and
// a whole run over many small files (conversion plus the run's per-file
// work: destination, checks, temporary file, rename, log).
// Run: build/bin/engine_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/run.hpp"
#include "postprocess/cleaner.hpp"
#include "io/disk.hpp"

namespace e = tolvane::engine;
namespace fs = std::filesystem;

namespace {

class NullReporter : public e::Reporter {
 public:
  void log(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
  void set_status(std::string_view) override {}
  void set_progress(std::size_t, std::size_t) override {}
  void conversion_done(const e::RunCounts&) override {}
  bool ask(std::string_view, std::string_view) override { return true; }
  void diagnostic(std::string_view) override {}
};

const std::string kSmallText =
    "# Nota de prueba\n\nEl parámetro max_retry_count vale 3; véase https://example.com/docs.\n"
    "Segunda línea con acentos: año, señal, corrección.\n";

fs::path bench_folder(const std::string& name, std::size_t files) {
  const fs::path dir = fs::temp_directory_path() / ("tolvane-engine-bench-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (std::size_t i = 0; i < files; ++i)
    tolvane::io::write_file(dir / ("nota_" + std::to_string(i) + ".txt"), kSmallText);
  return dir;
}

void BM_LoadEngine(benchmark::State& state) {
  for (auto _ : state) {
    e::EngineHost host;
    NullReporter reporter;
    benchmark::DoNotOptimize(host.load(reporter));
  }
}
BENCHMARK(BM_LoadEngine)->Unit(benchmark::kMicrosecond);

void BM_ConvertOneSmallText(benchmark::State& state) {
  const fs::path dir = bench_folder("one", 1);
  const e::Engine engine = e::load_engine();
  NullReporter reporter;
  for (auto _ : state) {
    auto result = e::convert_one(engine, dir / "nota_0.txt", dir, "nota_0", reporter);
    benchmark::DoNotOptimize(tolvane::postprocess::clean_markdown(result.text));
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ConvertOneSmallText)->Unit(benchmark::kMicrosecond);

// Per file of a whole run (items_per_second is files per second).
void BM_ConvertAllSmallTexts(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const fs::path dir = bench_folder("all", count);
  std::vector<std::string> files;
  for (std::size_t i = 0; i < count; ++i)
    files.push_back(tolvane::io::path_text(dir / ("nota_" + std::to_string(i) + ".txt")));
  e::Engine engine = e::load_engine();
  const e::OutputFolder output;
  NullReporter reporter;
  for (auto _ : state) benchmark::DoNotOptimize(e::convert_all(engine, files, output, {}, reporter));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
  fs::remove_all(dir);
}
BENCHMARK(BM_ConvertAllSmallTexts)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
