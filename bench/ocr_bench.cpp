// Text recognition of scanned pages: a page of known Spanish text drawn at
// 300 dpi in grey, as the scanned-PDF reading draws pages, read by the
// recogniser. Reports the time per page and the character error rate (edit
// distance between what was printed and what was read, over the printed
// length, counted in code points with runs of white space as one blank).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "general/services/ocr.hpp"
#include "scans.hpp"
#include "text/unicode.hpp"

namespace {

const std::vector<std::string> kPage = {
    "Informe anual de mantenimiento de la red de abastecimiento",
    "",
    "Durante el año 2023 se revisaron 1.254 válvulas y se sustituyeron",
    "las tuberías de fibrocemento del barrio de la Ribera. La presión",
    "media en la red bajó de 4,8 a 4,2 bares tras instalar reguladores",
    "en los depósitos de cabecera, y las pérdidas por fugas se redujeron",
    "un 12 % respecto del ejercicio anterior.",
    "",
    "El equipo técnico, dirigido por la ingeniera María Núñez Ibáñez,",
    "propone para el año próximo ampliar la telemetría a los pozos de",
    "Cañada Honda y renovar el tramo que cruza la avenida de Castilla.",
    "La inversión prevista asciende a 386.500 euros, financiados en",
    "parte con fondos europeos para la digitalización del ciclo del agua.",
    "",
    "Las incidencias más frecuentes fueron roturas por heladas en enero,",
    "atascos en los contadores antiguos y reclamaciones por turbidez",
    "después de las obras. Todas se atendieron en menos de 48 horas,",
    "salvo dos averías en la conducción principal, que obligaron a",
    "cortar el suministro durante una noche en el polígono industrial.",
    "",
    "Se recomienda, por último, revisar el protocolo de comunicación con",
    "los vecinos: ¿cómo avisar con antelación suficiente de los cortes?",
    "Una aplicación móvil y los paneles del ayuntamiento serían útiles.",
};

std::vector<char32_t> normalised(const std::string& s) {
  std::vector<char32_t> out;
  bool space = true;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = tolvane::text::next_cp(s, i);
    if (tolvane::text::is_space(c)) {
      if (!space) out.push_back(U' ');
      space = true;
    } else {
      out.push_back(c);
      space = false;
    }
  }
  if (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

std::size_t edit_distance(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

void BM_RecognisePage300Dpi(benchmark::State& state) {
  const auto page = tolvane::testing::printed_page(kPage, 300);
  std::string printed;
  for (const auto& line : kPage) printed += line + " ";
  tolvane::general::Ocr ocr;
  std::string read;
  for (auto _ : state) {
    read.clear();
    for (const auto& p : ocr.recognise(reinterpret_cast<const unsigned char*>(page.samples.data()), page.width,
                                       page.height, page.width, 300)
                                .paragraphs)
      read += p + " ";
  }
  const auto want = normalised(printed);
  state.counters["cer_percent"] = 100.0 * static_cast<double>(edit_distance(want, normalised(read))) /
                                  static_cast<double>(want.size());
  state.counters["chars"] = static_cast<double>(want.size());
}
// The first iteration also loads the language data; later ones show the
// steady cost of a page.
BENCHMARK(BM_RecognisePage300Dpi)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
