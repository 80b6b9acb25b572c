#include "converters/xlsx/xlsx_markdown.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converters/xlsx/cells.hpp"
#include "converters/xlsx/workbook.hpp"
#include "markdown/numbers.hpp"
#include "markdown/table.hpp"
#include "markdown/warning.hpp"
#include "platform/system.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters {

namespace {

using xlsx::WorkbookError;

// A sheet with more rows than this gets a warning that its Markdown will be
// very large.
constexpr std::size_t AVISO_FILAS = 20000;

// The text of one conversion may not grow past this: a small file can
// describe a huge table (a few cells far apart, or one long shared string
// repeated in many cells), and such a table is refused rather than built.
constexpr std::size_t kMaxTexto = std::size_t{1} << 30;  // 1 GiB

// A text from this size on comes from a grid whose freed memory is worth
// handing back to the system.
constexpr std::size_t kGrandeParaDevolver = std::size_t{8} << 20;  // 8 MiB

[[noreturn]] void demasiado_grande(std::string_view titulo) {
  throw WorkbookError("la hoja «" + std::string(titulo) +
                      "» es demasiado grande para convertirla: su tabla pasaría de 1 GiB");
}

// The non-empty cell texts of one sheet, held compactly: a sheet of a
// million empty rows or of cells far apart costs only what its cells hold.
// Each stored row is its index and its place in a block of `bloques_`,
// where each non-empty cell is written as the number of empty cells before
// it and the length of its text (two variable-length integers), then its
// text. Blocks of a fixed size never move once written, so the
// grid grows without copying itself.
class Rejilla {
 public:
  explicit Rejilla(std::string_view titulo) : titulo_(titulo) {}

  void empezar_fila(std::uint32_t fila) {
    if (!filas_.empty() && fila <= filas_.back().indice) ordenada_ = false;
    if (bloques_.empty() || bloques_.back().capacity() - bloques_.back().size() < kMargen) {
      bloques_.emplace_back();
      bloques_.back().reserve(kBloque);
    }
    const auto inicio = static_cast<std::uint32_t>(bloques_.back().size());
    filas_.push_back({fila, static_cast<std::uint32_t>(bloques_.size() - 1), inicio, inicio});
    columna_siguiente_ = 0;
  }

  // Adds a cell of the current row whose text `escribir(std::string&)`
  // appends; a cell whose text comes out empty leaves no trace. Columns
  // must grow within a row.
  template <class Escribir>
  void anadir(std::uint32_t columna, Escribir&& escribir) {
    std::string& datos = bloques_.back();
    const std::size_t inicio = datos.size();
    anadir_numero(datos, columna - columna_siguiente_);
    // The length goes before the text, which is written first: one byte is
    // kept for it, enough for nearly every cell; a longer text makes room
    // for the rest.
    const std::size_t hueco = datos.size();
    datos += '\0';
    const std::size_t antes = datos.size();
    escribir(datos);
    const std::size_t largo = datos.size() - antes;
    if (largo == 0) {
      datos.resize(inicio);
      return;
    }
    if (largo > kMaxTexto) demasiado_grande(titulo_);
    if (largo < 0x80) {
      datos[hueco] = static_cast<char>(largo);
    } else {
      std::string numero;
      anadir_numero(numero, static_cast<std::uint32_t>(largo));
      datos.replace(hueco, 1, numero);
    }
    columna_siguiente_ = columna + 1;
    columnas_ = std::max(columnas_, columna_siguiente_);
    suma_textos_ += largo;
    ++num_celdas_;
    bytes_ += datos.size() - inicio;
    if (bytes_ > kMaxTexto) demasiado_grande(titulo_);
    filas_.back().fin = static_cast<std::uint32_t>(datos.size());
  }

  // A row none of whose cells held text is not kept.
  void terminar_fila() {
    if (!filas_.empty() && filas_.back().inicio == filas_.back().fin) filas_.pop_back();
  }

  // Rows given out of order, or the same row twice, are put in place: cells
  // by row and column, the later of two cells in one place winning.
  void ordenar();

  // What trimming (recortar) leaves: the rows from the first that holds
  // text to the last (blank rows between them included), and the columns
  // up to the last that holds text in any row (empty leading columns
  // included).
  bool vacia() const { return filas_.empty(); }
  std::size_t num_filas() const {
    return filas_.empty() ? 0 : std::size_t{filas_.back().indice} - filas_.front().indice + 1;
  }
  std::size_t num_columnas() const { return columnas_; }
  std::size_t suma_textos() const { return suma_textos_; }
  std::size_t num_celdas() const { return num_celdas_; }

  std::size_t filas_guardadas() const { return filas_.size(); }
  std::uint32_t indice(std::size_t k) const { return filas_[k].indice; }

  // Called once stored row k has been written out: when it was the last
  // row of its block, the block's memory goes back at once, so that the
  // grid shrinks while the Markdown grows and the two are never held whole
  // together.
  void escrita(std::size_t k) {
    if (k + 1 == filas_.size() || filas_[k + 1].bloque != filas_[k].bloque)
      std::string().swap(bloques_[filas_[k].bloque]);
  }

  // Calls fn(columna, texto) for every non-empty cell of stored row k.
  template <class Fn>
  void celdas(std::size_t k, Fn&& fn) const {
    const Fila& f = filas_[k];
    const std::string_view datos = bloques_[f.bloque];
    std::size_t i = f.inicio;
    std::uint32_t columna = 0;
    while (i < f.fin) {
      columna += leer_numero(datos, i);
      const std::size_t largo = leer_numero(datos, i);
      fn(columna, datos.substr(i, largo));
      ++columna;
      i += largo;
    }
  }

 private:
  static constexpr std::size_t kBloque = std::size_t{1} << 20;
  // A row starts a new block when less than this is left in the current
  // one; a longer row makes its block grow.
  static constexpr std::size_t kMargen = std::size_t{64} << 10;

  struct Fila {
    std::uint32_t indice;
    std::uint32_t bloque;
    std::uint32_t inicio, fin;
  };

  static void anadir_numero(std::string& datos, std::uint32_t n) {
    while (n >= 0x80) {
      datos += static_cast<char>((n & 0x7F) | 0x80);
      n >>= 7;
    }
    datos += static_cast<char>(n);
  }
  static std::uint32_t leer_numero(std::string_view datos, std::size_t& i) {
    std::uint32_t n = 0;
    for (int shift = 0;; shift += 7) {
      const auto b = static_cast<unsigned char>(datos[i++]);
      n |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      if (b < 0x80) return n;
    }
  }

  std::string_view titulo_;
  std::vector<Fila> filas_;
  std::vector<std::string> bloques_;
  std::uint32_t columna_siguiente_ = 0;
  std::uint32_t columnas_ = 0;
  std::size_t suma_textos_ = 0;
  std::size_t num_celdas_ = 0;
  std::size_t bytes_ = 0;
  bool ordenada_ = true;
};

void Rejilla::ordenar() {
  if (ordenada_) return;
  struct Pieza {
    std::uint32_t fila, columna;
    std::string_view text;
  };
  std::vector<Pieza> piezas;
  for (std::size_t k = 0; k < filas_.size(); ++k)
    celdas(k, [&](std::uint32_t c, std::string_view t) { piezas.push_back({filas_[k].indice, c, t}); });
  std::stable_sort(piezas.begin(), piezas.end(), [](const Pieza& a, const Pieza& b) {
    return a.fila != b.fila ? a.fila < b.fila : a.columna < b.columna;
  });
  Rejilla nueva(titulo_);
  for (std::size_t k = 0; k < piezas.size(); ++k) {
    const Pieza& p = piezas[k];
    if (k + 1 < piezas.size() && piezas[k + 1].fila == p.fila && piezas[k + 1].columna == p.columna)
      continue;  // a later cell takes this place
    if (nueva.filas_.empty() || nueva.filas_.back().indice != p.fila) nueva.empezar_fila(p.fila);
    nueva.anadir(p.columna, [&](std::string& d) { d += p.text; });
  }
  *this = std::move(nueva);
}

// Exact length of the block content that `tabla` or `lineas` writes, so
// that a table too large to hold is refused before any of it is built and
// the text grows once.
std::uint64_t tamano_contenido(const Rejilla& g) {
  const std::uint64_t filas = g.num_filas(), columnas = g.num_columnas();
  if (columnas == 1) return g.suma_textos() + (g.num_celdas() - 1);
  // A row of empty cells is "| " + " " joined by " | " + " |": 4n + 1.
  // Each non-empty cell replaces its one space by its text. The separator
  // row is "|" and n times " --- |"; rows are joined by line feeds.
  return filas * (4 * columnas + 1) + filas + (1 + 6 * columnas) + g.suma_textos() - g.num_celdas();
}

// The table: the first row is the header whatever it holds; every row has
// the grid's number of columns, an empty cell shown as one space. The grid
// is given up as it is written.
void tabla(std::string& out, Rejilla& g) {
  markdown::TableWriter escritor(out, g.num_columnas(), markdown::TableWriter::Cells::kWritten);
  std::uint32_t fila = g.indice(0);
  for (std::size_t k = 0; k < g.filas_guardadas(); ++k) {
    for (; fila < g.indice(k); ++fila) {  // blank rows between stored ones
      escritor.start_row();
      escritor.finish_row();
    }
    escritor.start_row();
    g.celdas(k, [&](std::uint32_t columna, std::string_view texto) { escritor.cell(columna, texto); });
    escritor.finish_row();
    fila = g.indice(k) + 1;
    g.escrita(k);
  }
}

// A one-column sheet: its non-empty cells, one per line.
void lineas(std::string& out, Rejilla& g) {
  for (std::size_t k = 0; k < g.filas_guardadas(); ++k) {
    g.celdas(k, [&](std::uint32_t, std::string_view texto) {
      if (k) out += '\n';
      out += texto;
    });
    g.escrita(k);
  }
}

// The grid's blocks were freed as the table was written, but the program
// keeps freed memory for reuse (the PDF converter gains by it), so a large
// grid would stay resident beside its text through the passes that follow,
// each of which makes a copy. It goes back to the system here, once the
// grid was large enough to matter.
void give_back_grid_memory(std::size_t text_size) {
  if (text_size >= kGrandeParaDevolver) platform::give_back_freed_memory();
}

}  // namespace

postprocess::ConversionResult xlsx_to_markdown(const std::filesystem::path& ruta) {
  postprocess::ConversionResult resultado;
  std::string& texto = resultado.text;
  xlsx::Workbook libro(ruta);
  std::string scratch;
  for (std::size_t h = 0; h < libro.sheets().size(); ++h) {
    const std::string& titulo = libro.sheets()[h].title;
    Rejilla rejilla(titulo);
    {
      xlsx::SheetReader hoja = libro.open_sheet(h);
      while (hoja.next_row()) {
        rejilla.empezar_fila(hoja.row());
        for (const xlsx::Cell& celda : hoja.cells())
          rejilla.anadir(celda.column,
                         [&](std::string& d) { xlsx::append_celda(d, celda.value, scratch); });
        rejilla.terminar_fila();
      }
    }
    rejilla.ordenar();

    const std::string_view separador = h ? "\n\n" : "";
    const std::string vacia = markdown::warning_comment("hoja vacía");
    const std::uint64_t contenido = rejilla.vacia() ? vacia.size() : tamano_contenido(rejilla);
    const std::uint64_t total =
        texto.size() + separador.size() + 3 + titulo.size() + 2 + contenido;
    if (total > kMaxTexto) demasiado_grande(titulo);
    texto.reserve(total);
    texto += separador;
    texto += "## ";
    texto += titulo;
    texto += "\n\n";
    if (rejilla.vacia()) {
      resultado.avisos.push_back("la hoja «" + titulo + "» está vacía");
      texto += vacia;
      continue;
    }
    if (rejilla.num_filas() > AVISO_FILAS)
      resultado.avisos.push_back("la hoja «" + titulo + "» tiene " + markdown::with_thousands(rejilla.num_filas()) +
                                 " filas; el .md será muy grande");
    if (rejilla.num_columnas() == 1) lineas(texto, rejilla);
    else tabla(texto, rejilla);
  }
  if (libro.sheets().empty()) resultado.avisos.push_back("el libro no tiene ninguna hoja");
  // Every block starts with its heading and ends with a trimmed cell or a
  // comment, so this changes nothing today; it keeps the rule where it is
  // stated.
  const std::string_view recortado = text::trim(texto);
  if (recortado.size() != texto.size()) texto = std::string(recortado);
  give_back_grid_memory(texto.size());
  return resultado;
}

}  // namespace tolvane::converters
