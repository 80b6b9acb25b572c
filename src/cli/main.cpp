// tolvane-convert: the command-line front end of the conversion engine.
#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <exception>
#include <iostream>

#include "converters/pdf/model_json.hpp"
#include "converters/pdf/pdf_markdown.hpp"

namespace {

constexpr const char* kUsage =
    "Uso: tolvane-convert [--help]\n"
    "     tolvane-convert --pdf-model ARCHIVO.pdf\n"
    "     tolvane-convert --pdf-markdown ARCHIVO.pdf\n"
    "\n"
    "Convierte documentos a Markdown. El motor de conversión todavía no está\n"
    "conectado a esta orden; por ahora solo muestra esta ayuda.\n"
    "\n"
    "--pdf-model muestra en JSON lo que el extractor de PDF ve en cada página\n"
    "(tamaños de los caracteres, palabras con su posición y su fuente, tablas).\n"
    "--pdf-markdown muestra lo que el conversor de PDF propio hace del archivo.\n";

// The PDF converter's own view of one file: its page model as JSON, the
// tool to reach for when a PDF converts badly, or its Markdown.
int print_pdf(const char* option, const char* file) {
  try {
    if (std::strcmp(option, "--pdf-model") == 0)
      tolvane::converters::pdf::write_model_json(file, std::cout);
    else
      std::cout << tolvane::converters::pdf_to_markdown(file) << '\n';
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

// A PDF conversion allocates and frees a page's worth of memory for every
// page. By default glibc hands memory freed at the top of the heap back to
// the system as soon as 128 KB are free, and the next page faults it in
// again, which on long documents costs as much as the conversion itself.
void keep_freed_memory() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  keep_freed_memory();
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 3 && (std::strcmp(argv[1], "--pdf-model") == 0 ||
                    std::strcmp(argv[1], "--pdf-markdown") == 0))
    return print_pdf(argv[1], argv[2]);
  std::fputs(kUsage, stderr);
  return 2;
}
