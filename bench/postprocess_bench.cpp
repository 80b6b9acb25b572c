// Throughput of the four post-processing passes over a large realistic
// Markdown text, and their behaviour on inputs built to make naive pattern
// matching go quadratic. Run: build/bin/postprocess_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "postprocess/autolink.hpp"
#include "postprocess/cleaner.hpp"
#include "postprocess/repair.hpp"
#include "text/base64.hpp"

namespace pp = tolvane::postprocess;
namespace fs = std::filesystem;

namespace {

// About 20 MB of what converted technical documents look like.
const std::string& realistic() {
  // Built on first use and kept for the rest of the process, so the four passes read the same text
  // and only the first caller waits for it. That wait falls before the timed loop.
  static const std::string text = [] {
    std::mt19937 rng(42);
    std::string png = tolvane::text::encode_base64(std::string(3000, '\x89'));
    const char* prose[] = {
        "El parámetro max_retry_count controla los reintentos; véase https://example.com/docs/api?x=1.\n",
        "Para soporte escriba a soporte.tecnico@example.org o visite www.example.net, por favor.\n",
        "La función `parse_config_file()` lee el archivo config_base_v2.yaml y devuelve un mapa.\n",
        "Texto normal de un informe técnico con acentos: año, señal, corrección, índice y más.\n",
        "Update\\_15082026 y snake\\_case\\_name quedan como nombres técnicos con guiones bajos.\n",
    };
    std::string s;
    // The spare megabyte over the 20 MB stopping point leaves room for the last block, so the
    // string doesn't have to grow while it is filled.
    s.reserve(21 << 20);
    int images = 0;
    while (s.size() < (20u << 20)) {
      // Of the twenty values, 0 to 11 give a section of prose (60 %), 12 to 14 a table, 15 to 17 a
      // code block, and 18 and 19 a line with links or a picture.
      int kind = static_cast<int>(rng() % 20);
      if (kind < 12) {
        s += "## Sección ";
        s += std::to_string(s.size() % 997);
        s += "\n\n";
        for (int k = 0; k < 6; ++k) s += prose[rng() % 5];
        s += '\n';
      } else if (kind < 15) {
        s += "| Clave | Valor | URL |\n| --- | --- | --- |\n";
        for (int r = 0; r < 8; ++r)
          s += "| key_" + std::to_string(r) + "_name | N/A | http://a.example/x\\|y |\n";
        s += '\n';
      } else if (kind < 18) {
        s += "```python\nfor item in items:\n    print(item.field_name)  # www.inside.code\n```\n\n";
      } else if (images < 5 && kind == 19) {
        // The first five draws of 19 give a picture and later ones fall through to the link line.
        // At 4,000 base64 characters each, pictures take only about 20 KB of the text.
        ++images;
        s += "![Figura](data:image/png;base64," + png + ")\n\n";
      } else {
        s += "Línea con [un enlace](https://example.com/x_y_z) y <https://auto.example>.\n\n";
      }
    }
    return s;
  }();
  return text;
}

fs::path bench_dir() {
  static const fs::path dir = fs::temp_directory_path() / "tolvane-bench";
  fs::create_directories(dir);
  return dir;
}

// The warnings are new in each iteration so that they don't build up. bench_dir() is called inside
// the loop, so its check that the folder exists is part of the measured time.
void run_extract(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    pp::Warnings avisos;
    auto out = pp::extraer_imagenes_incrustadas(input, bench_dir(), "bench", avisos);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.size());
}

// Like the other passes here, this one gets the raw input and not the result of the pass before
// it, so each time stands on its own.
void run_unescape(benchmark::State& state, const std::string& input) {
  for (auto _ : state) benchmark::DoNotOptimize(pp::desescapar_guiones_bajos(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.size());
}

void run_autolink(benchmark::State& state, const std::string& input) {
  for (auto _ : state) benchmark::DoNotOptimize(pp::autolink(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.size());
}

void run_clean(benchmark::State& state, const std::string& input) {
  for (auto _ : state) benchmark::DoNotOptimize(pp::clean_markdown(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.size());
}

// ---- Adversarial inputs -------------------------------------------------

const std::string& www_dots() {  // one 5 MB line of "www." and dots
  static const std::string s = [] {
    std::string t;
    while (t.size() < (5u << 20)) t += (t.size() / 4) % 3 == 0 ? "www." : "....";
    return t;
  }();
  return s;
}

const std::string& unclosed_backticks() {  // 100,000 backticks never closed
  static const std::string s = [] {
    std::string t;
    // Each piece also opens an image and a link whose parenthesis never closes. At 9 bytes a piece
    // the line is 900,000 bytes long.
    for (int i = 0; i < 100000; ++i) t += "` ![ [x](";
    return t;
  }();
  return s;
}

// "A" is a valid base64 digit and the length is a multiple of four, so the data decodes without
// padding, to 7,864,320 zero bytes.
const std::string& big_image() {  // one 10 MB base64 image
  static const std::string s =
      "![big](data:image/png;base64," + std::string(10u << 20, 'A') + ")\n";
  return s;
}

const std::string& single_letters() {  // 1,000,000 single-letter lines
  static const std::string s = [] {
    std::string t;
    for (int i = 0; i < 1000000; ++i) {
      t += static_cast<char>('a' + i % 26);
      t += '\n';
    }
    return t;
  }();
  return s;
}

const std::string& hyphen_run() {  // address-like characters with no "@" that closes them
  static const std::string s = [] {
    // The only "@" stands before the run. A search for an address can take the whole run as a
    // possible name and still find no "@" after it.
    std::string t = "@x ";
    while (t.size() < (5u << 20)) t += "a-";
    return t;
  }();
  return s;
}

// The input_fn() call ends up inside the function that the library runs, not in the registration.
// An input is therefore built only when one of its benchmarks is selected, and a filtered run
// skips the rest.
#define PASSES(input_name, input_fn)                                                              \
  BENCHMARK_CAPTURE(run_extract, input_name, input_fn())->Unit(benchmark::kMillisecond);          \
  BENCHMARK_CAPTURE(run_unescape, input_name, input_fn())->Unit(benchmark::kMillisecond);         \
  BENCHMARK_CAPTURE(run_autolink, input_name, input_fn())->Unit(benchmark::kMillisecond);         \
  BENCHMARK_CAPTURE(run_clean, input_name, input_fn())->Unit(benchmark::kMillisecond);

// The first argument becomes part of the benchmark's name, as in run_extract/realistic_20MB. Six
// inputs and four passes give 24 benchmarks.
PASSES(realistic_20MB, realistic)
PASSES(www_and_dots_5MB_line, www_dots)
PASSES(unclosed_backticks_100k, unclosed_backticks)
PASSES(base64_image_10MB, big_image)
PASSES(single_letter_lines_1M, single_letters)
PASSES(hyphen_run_5MB, hyphen_run)

}  // namespace

BENCHMARK_MAIN();
