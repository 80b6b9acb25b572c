// Writes a sample PDF for the PDF benchmarks and bad-input checks: pages of
// body text with bold words, a heading now and then, a list, a ruled table
// on every other page, and a repeated header and footer.
//   pdf_sample OUT.pdf PAGES [SEGMENTS]
// SEGMENTS adds that many short drawn strokes to the first page.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf_writer.hpp"
#include "io/disk.hpp"

using tolvane::converters::pdf::testing::TestPage;

namespace {

const char* kWords[] = {"el", "parámetro", "max_retry_count", "controla", "los", "reintentos",
                        "del", "servicio", "según", "la", "configuración", "que", "indica",
                        "el", "archivo", "config_base_v2.yaml", "en", "cada", "nodo", "y"};

TestPage sample_page(int index, int pages) {
  TestPage p;
  p.texts.push_back({"Helvetica", 8, 72, 40, "Informe técnico - Tolvane"});
  p.texts.push_back({"Helvetica", 8, 72, 770,
                     "Página " + std::to_string(index + 1) + " de " + std::to_string(pages)});
  double y = 90;
  if (index % 5 == 0) {
    p.texts.push_back({"Helvetica-Bold", 16, 72, y, "Capítulo " + std::to_string(index / 5 + 1)});
    y += 30;
  }
  for (int line = 0; line < 30 && y < 700; ++line, y += 13) {
    if (line == 12 && index % 2 == 1) {  // a ruled table of 4 x 6 cells
      tolvane::converters::pdf::testing::add_grid(p, 72, y, 110, 16, 4, 6);
      for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
          p.texts.push_back({"Helvetica", 9, 76.0 + 110 * c, y + 12 + 16 * r,
                             r == 0 ? "Columna " + std::to_string(c + 1)
                                    : "valor_" + std::to_string(r * 10 + c)});
      y += 6 * 16 + 10;
      continue;
    }
    std::string text = line % 9 == 0 ? "- " : "";
    for (int w = 0; w < 8; ++w) {
      if (!text.empty() && text != "- ") text += ' ';
      text += kWords[(index * 31 + line * 7 + w) % 20];
    }
    p.texts.push_back({"Helvetica", 10, 72, y, text});
    if (line % 4 == 0) p.texts.push_back({"Helvetica-Bold", 10, 480, y, "importante"});
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("Uso: pdf_sample SALIDA.pdf PAGINAS [TRAZOS]\n", stderr);
    return 2;
  }
  const int pages = std::atoi(argv[2]);
  const long segments = argc > 3 ? std::atol(argv[3]) : 0;
  std::vector<TestPage> all;
  for (int i = 0; i < pages; ++i) all.push_back(sample_page(i, pages));
  if (!all.empty())
    for (long i = 0; i < segments; ++i) {
      const double x = 20 + static_cast<double>(i % 500);
      const double y = 20 + static_cast<double>((i / 500) % 700);
      all[0].lines.push_back({x, y, x + (i % 2 ? 0 : 400), y + (i % 2 ? 300 : 0)});
    }
  tolvane::io::write_file(argv[1], tolvane::converters::pdf::testing::make_pdf(all));
  return 0;
}
