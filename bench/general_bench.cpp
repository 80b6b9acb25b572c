// Throughput of the general converter's readers on large inputs of the
// kinds people feed it: a spreadsheet export in CSV, a notebook with code,
// text output and plots, and an archive of CSV files.
// Run: build/bin/general_bench
#include <benchmark/benchmark.h>
#include <zip.h>

#include <filesystem>
#include <random>
#include <string>

#include "general/converter.hpp"
#include "text/base64.hpp"
#include "io/disk.hpp"

namespace fs = std::filesystem;

namespace {

// The folder is created on the first call only, and later calls return the same path. Nothing
// removes it at the end, so the generated inputs stay there and the next run writes over them.
fs::path bench_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "tolvane-general-bench";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// About `mb` megabytes of a Spanish spreadsheet export: semicolons, decimal
// commas, quoted cells with line breaks and quotes.
std::string csv_text(std::size_t mb) {
  // The fixed seed gives the same sequence every time, so each run measures the same text and its
  // figures can be compared.
  std::mt19937 rng(7);
  std::string s = "Código;Descripción;Importe;Fecha;Notas\r\n";
  // Whole rows are added until the size passes mb * 1,048,576 bytes, so the text ends on a
  // complete row and overshoots by less than one row.
  while (s.size() < (mb << 20)) {
    const unsigned n = rng();
    s += "PRM_" + std::to_string(n % 100000) + ";Parámetro de corrección max_retry_count;";
    s += std::to_string(n % 9999) + "," + std::to_string(n % 100) + ";2024-01-" +
         std::to_string(1 + n % 28) + ";";
    // About one row in five ends in a quoted cell. The doubled quotes stand for one quote each and
    // the line break belongs to the cell, so the record covers two physical lines and a reader
    // can't split on line ends alone.
    if (n % 5 == 0)
      s += "\"Revisar \"\"umbral\"\"\r\nantes de aplicar\"";
    else
      s += "N/A";
    s += "\r\n";
  }
  return s;
}

std::string notebook_text(std::size_t mb) {
  // 20,000 bytes become 26,668 base64 characters, so the plot makes up nearly all of each round's
  // text. It is encoded once and shared by all rounds.
  const std::string png = tolvane::text::encode_base64(std::string(20000, '\x89'));
  std::string cells;
  std::size_t size = 0;
  int k = 0;
  while (size < (mb << 20)) {
    std::string cell =
        R"nb({"cell_type": "markdown", "metadata": {}, "source": ["## Paso )nb" + std::to_string(k) +
        R"nb(\n", "\n", "Se calcula `max_retry_count` para cada *caso*."]},
{"cell_type": "code", "execution_count": 1, "metadata": {}, "source": ["import pandas as pd\n", "df = pd.read_csv('datos.csv')\n", "df.describe()"],
 "outputs": [{"output_type": "stream", "name": "stdout", "text": ["count  100\n", "mean   3.5\n", "std    1.2\n"]},
             {"output_type": "display_data", "metadata": {}, "data": {"image/png": ")nb" + png +
        R"nb(", "text/plain": ["<Figure>"]}}]})nb";
    // Only the cells are counted, not the separators or the outer object, so the notebook comes
    // out slightly over the size asked for.
    size += cell.size();
    if (!cells.empty()) cells += ",\n";
    cells += cell;
    ++k;
  }
  return R"({"nbformat": 4, "nbformat_minor": 5, "metadata": {"kernelspec": {"language": "python"}}, "cells": [)" +
         cells + "]}";
}

// One converter serves all iterations, so building it isn't timed. The byte rate is based on the
// file's size on disk, which for the archive is its packed size, not that of the CSV text inside.
// md_bytes holds the output size of the last iteration.
void convert_file(benchmark::State& state, const fs::path& file) {
  tolvane::general::GeneralConverter converter;
  const auto bytes = fs::file_size(file);
  std::size_t out = 0;
  for (auto _ : state) {
    const std::string md = converter.convert(file, true);
    out = md.size();
    benchmark::DoNotOptimize(md.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["md_bytes"] = static_cast<double>(out);
}

void BM_Csv(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count. The
  // static writes the file on the first call only, before the timed loop.
  static const fs::path file = [] {
    const fs::path f = bench_dir() / "export.csv";
    tolvane::io::write_file(f, csv_text(20));
    return f;
  }();
  convert_file(state, file);
}
BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond);

void BM_Notebook(benchmark::State& state) {
  static const fs::path file = [] {
    const fs::path f = bench_dir() / "analisis.ipynb";
    tolvane::io::write_file(f, notebook_text(10));
    return f;
  }();
  convert_file(state, file);
}
BENCHMARK(BM_Notebook)->Unit(benchmark::kMillisecond);

void BM_ZipOfCsv(benchmark::State& state) {
  static const fs::path file = [] {
    const fs::path f = bench_dir() / "exports.zip";
    // libzip doesn't copy a buffer given to zip_source_buffer, and the last argument, 0, leaves
    // its ownership here. The text must therefore outlive zip_close, and all ten entries can share
    // it.
    static const std::string member = csv_text(2);
    int err = 0;
    zip_t* z = zip_open(f.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (int i = 0; i < 10; ++i) {
      zip_source_t* src = zip_source_buffer(z, member.data(), member.size(), 0);
      zip_file_add(z, ("mes_" + std::to_string(i) + ".csv").c_str(), src, ZIP_FL_OVERWRITE);
    }
    // The entries are read, compressed and written here, not when they are added, so the archive
    // isn't complete until this call returns.
    zip_close(z);
    return f;
  }();
  convert_file(state, file);
}
BENCHMARK(BM_ZipOfCsv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
