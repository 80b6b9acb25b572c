// tolvane-convert: the command-line front end of the conversion engine.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "converters/pdf/model_json.hpp"

namespace {

constexpr const char* kUsage =
    "Uso: tolvane-convert [--help]\n"
    "     tolvane-convert --pdf-model ARCHIVO.pdf\n"
    "\n"
    "Convierte documentos a Markdown. El motor de conversión todavía no está\n"
    "conectado a esta orden; por ahora solo muestra esta ayuda.\n"
    "\n"
    "--pdf-model muestra en JSON lo que el extractor de PDF ve en cada página\n"
    "(tamaños de los caracteres, palabras con su posición y su fuente, tablas).\n";

// Prints the PDF page model of one file; the tool to reach for when a PDF
// converts badly.
int print_pdf_model(const char* file) {
  try {
    tolvane::converters::pdf::write_model_json(file, std::cout);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--pdf-model") == 0) return print_pdf_model(argv[2]);
  std::fputs(kUsage, stderr);
  return 2;
}
