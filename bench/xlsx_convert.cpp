// Converts one workbook to Markdown the way the engine will: the converter,
// then the text written to a file. Used by bench/xlsx_speed to time the
// whole process and measure its peak memory, and handy for looking at real
// workbooks. Usage: xlsx_convert LIBRO.xlsx SALIDA.md
#include <cstdio>
#include <exception>

#include "converters/xlsx/xlsx_markdown.hpp"
#include "io/disk.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Uso: xlsx_convert LIBRO.xlsx SALIDA.md\n", stderr);
    return 2;
  }
  try {
    auto r = tolvane::converters::xlsx_to_markdown(argv[1]);
    tolvane::io::write_file(argv[2], r.text);
    for (const auto& warning : r.avisos) std::fprintf(stderr, "⚠ %s\n", warning.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "❌ %s\n", e.what());
    return 1;
  }
  return 0;
}
