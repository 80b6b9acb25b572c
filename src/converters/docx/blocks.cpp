// Blocks: headings from Word's styles and outline levels, list items from
// the numbering model, plain paragraphs, tables; and the body joined into
// one Markdown text.
#include <algorithm>

#include "converters/docx/namespaces.hpp"
#include "converters/docx/state.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"
#include "text/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = text::xml;

namespace {

constexpr std::string_view kAvisoCombinadas =
    "tabla con celdas combinadas: se repartieron en columnas sueltas, revisa el original si el reparto importa";
constexpr std::string_view kAvisoAnidada = "tabla anidada dentro de una celda: aplanada a texto";

// Word never nests lists deeper than nine levels (0 to 8); a larger level
// number is indented as the deepest one rather than by thousands of spaces.
constexpr std::int64_t kNivelMaximo = 8;
// A span is at most this many grid columns: a hostile w:gridSpan must not
// make one row billions of cells long.
constexpr std::int64_t kSpanMaximo = 1000;

const text::Regex& titulo_re() {
  static const text::Regex re("^(?:heading|t[ií]tulo|encabezado)\\s*([1-9])$", text::Regex::kIgnoreCase);
  return re;
}

const text::Regex& titulo_doc_re() {
  static const text::Regex re("^(?:title|t[ií]tulo)$", text::Regex::kIgnoreCase);
  return re;
}

std::vector<std::string_view> partir(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t k = s.find(sep, pos);
    out.push_back(s.substr(pos, k == std::string_view::npos ? std::string_view::npos : k - pos));
    if (k == std::string_view::npos) return out;
    pos = k + sep.size();
  }
}

// Every run of whitespace that holds a line break (of any kind the cleaner
// knows: a separator left in a cell would split the table row there) becomes
// " <br> ", so the cell stays on one line.
std::string una_linea(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  markdown::append_cell_text<markdown::kUnescapedCell>(out, s);
  return std::string(text::trim(out));
}

void unir(std::string& out, const std::vector<std::string>& piezas, std::string_view sep) {
  for (std::size_t k = 0; k < piezas.size(); ++k) {
    if (k) out += sep;
    out += piezas[k];
  }
}

}  // namespace

std::optional<int> Conversor::nivel_titulo(const xmlNode* ppr) const {
  if (ppr == nullptr) return std::nullopt;
  if (const xmlNode* ps = xml::child(ppr, W, "pStyle")) {
    if (const Style* est = style(ps)) {
      std::string_view nombre = text::trim(est->nombre);
      if (auto m = titulo_re().match_at(nombre, 0)) {
        int digito = m->group(nombre, 1)[0] - '0';
        if (digito <= 6) return digito;
      }
      if (titulo_doc_re().match_at(nombre, 0)) return 1;
      if (est->outline >= 0 && est->outline <= 5) return static_cast<int>(est->outline) + 1;
    }
  }
  if (const xmlNode* ol = xml::child(ppr, W, "outlineLvl")) {
    std::int64_t v = entero(xml::attr(ol, W, "val"), -1);
    if (v >= 0 && v <= 5) return static_cast<int>(v) + 1;
  }
  return std::nullopt;
}

std::optional<Block> Conversor::parrafo(const xmlNode* p) {
  const xmlNode* ppr = xml::child(p, W, "pPr");
  Pieces t;
  trozos(p, t);
  const std::string texto = componer(t);
  if (text::is_blank(texto)) return std::nullopt;  // no block, no count advanced

  if (auto nivel = nivel_titulo(ppr))
    return Block{Block::Kind::heading,
                 std::string(static_cast<std::size_t>(*nivel), '#') + " " + collapse_spaces(texto)};

  if (const xmlNode* numpr = ppr != nullptr ? xml::child(ppr, W, "numPr") : nullptr) {
    std::string id;
    if (const xmlNode* n = xml::child(numpr, W, "numId")) id = xml::attr(n, W, "val").value_or("");
    const xmlNode* il = xml::child(numpr, W, "ilvl");
    std::int64_t nivel = entero(il != nullptr ? xml::attr(il, W, "val") : std::nullopt, 0);
    if (!id.empty() && id != "0") {  // numId 0 is Word's "numbering off"
      std::string marcador = numeracion_.siguiente(id, nivel);
      std::string linea(static_cast<std::size_t>(2 * std::clamp<std::int64_t>(nivel, 0, kNivelMaximo)), ' ');
      linea += marcador;
      linea += collapse_spaces(texto);
      return Block{Block::Kind::list_item, std::move(linea), id};
    }
  }

  // A plain paragraph may set its equations apart as display math; in a
  // table cell the text must stay on one line, so they stay inline there.
  const bool formulas =
      !in_cell_ && std::any_of(t.begin(), t.end(), [](const Piece& x) { return x.kind == Piece::Kind::equation; });
  const std::string texto_parrafo = formulas ? componer(t, true) : std::string();
  std::string out;
  const auto lineas = partir(formulas ? texto_parrafo : texto, "\n");
  for (std::size_t k = 0; k < lineas.size(); ++k) {
    if (k) out += '\n';
    out += text::trim(proteger_inicio(lineas[k]));
  }
  return Block{Block::Kind::paragraph, std::string(text::trim(out))};
}

std::string Conversor::celda(const xmlNode* tc) {
  const bool antes = in_cell_;
  in_cell_ = true;
  struct Restore {
    bool& v;
    bool antes;
    ~Restore() { v = antes; }
  } restaurar{in_cell_, antes};
  std::vector<std::string> piezas;
  for (const xmlNode* c = tc->children; c != nullptr; c = c->next) {
    if (xml::is(c, W, "p")) {
      if (auto b = parrafo(c)) piezas.push_back(std::move(b->text));
    } else if (xml::is(c, W, "tbl")) {
      advertencias_.emplace_back(kAvisoAnidada);
      for (const xmlNode* tr = c->children; tr != nullptr; tr = tr->next) {
        if (!xml::is(tr, W, "tr")) continue;
        std::vector<std::string> textos;
        for (const xmlNode* sub = tr->children; sub != nullptr; sub = sub->next) {
          if (!xml::is(sub, W, "tc")) continue;
          std::string t = celda(sub);
          if (!t.empty()) textos.push_back(std::move(t));
        }
        std::string fila;
        unir(fila, textos, " — ");
        piezas.push_back(std::move(fila));
      }
    }
  }
  std::vector<std::string> limpias;
  for (const std::string& p : piezas)
    if (std::string_view t = text::trim(p); !t.empty()) limpias.emplace_back(t);
  std::string junto;
  unir(junto, limpias, " <br> ");
  return una_linea(junto);
}

std::string Conversor::tabla(const xmlNode* tbl) {
  std::vector<std::vector<std::string>> filas;
  bool combinadas = false;
  for (const xmlNode* tr = tbl->children; tr != nullptr; tr = tr->next) {
    if (!xml::is(tr, W, "tr")) continue;
    std::vector<std::string> fila;
    for (const xmlNode* tc = tr->children; tc != nullptr; tc = tc->next) {
      if (!xml::is(tc, W, "tc")) continue;
      fila.push_back(celda(tc));
      const xmlNode* tcpr = xml::child(tc, W, "tcPr");
      if (tcpr == nullptr) continue;
      if (const xmlNode* vm = xml::child(tcpr, W, "vMerge")) {
        std::string val = xml::attr(vm, W, "val").value_or("");
        if (val.empty()) val = "continue";
        if (val != "restart") combinadas = true;
      }
      const xmlNode* gs = xml::child(tcpr, W, "gridSpan");
      std::int64_t span = entero(gs != nullptr ? xml::attr(gs, W, "val") : std::nullopt, 1);
      if (span > 1) {
        combinadas = true;
        fila.resize(fila.size() + static_cast<std::size_t>(std::min(span, kSpanMaximo) - 1));
      }
    }
    if (std::any_of(fila.begin(), fila.end(), [](const std::string& c) { return !text::is_blank(c); }))
      filas.push_back(std::move(fila));
  }
  if (filas.empty()) return "";

  std::size_t columnas = 0;
  for (const auto& f : filas) columnas = std::max(columnas, f.size());
  if (columnas < 2) {
    // One column is no table: its cells read as paragraphs.
    std::vector<std::string> textos;
    for (const auto& f : filas)
      if (!text::is_blank(f[0])) textos.push_back(f[0]);
    std::string out;
    unir(out, textos, "\n\n");
    return out;
  }
  for (auto& f : filas) {
    f.resize(columnas);
    for (auto& c : f) c = c.empty() ? std::string(" ") : markdown::escape_bars(c);
  }
  std::string out;
  if (combinadas) out = advertir(std::string(kAvisoCombinadas)) + "\n";
  out += markdown::table(filas);
  return out;
}

void Conversor::child_blocks(const xmlNode* c, std::vector<Block>& out) {
  if (xml::is(c, W, "p")) {
    if (auto b = parrafo(c)) out.push_back(std::move(*b));
  } else if (xml::is(c, W, "tbl")) {
    if (std::string t = tabla(c); !t.empty()) out.push_back(Block{Block::Kind::table, std::move(t)});
  } else if (xml::is(c, W, "sdt")) {
    if (const xmlNode* contenido = xml::child(c, W, "sdtContent")) bloques(contenido, out);
  }
  // Section properties and everything else: nothing.
}

void Conversor::bloques(const xmlNode* contenedor, std::vector<Block>& out) {
  for (const xmlNode* c = contenedor->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) child_blocks(c, out);
}

std::string Conversor::convertir() {
  auto entrada = zip_ ? zip_->open("word/document.xml") : std::nullopt;
  if (!entrada) throw std::runtime_error("el .docx no contiene word/document.xml");

  // The body is read one top-level child at a time: a long document never
  // stands whole in memory as a tree, and the rest of the part is still
  // read to its end, so a part that is not well-formed fails as a whole.
  text::XmlStreamReader lector(std::move(*entrada), "word/document.xml");
  using Nodo = text::XmlStreamReader::Node;
  std::string unido;
  Block previo;  // only its kind and numbering instance: its text is already out
  bool primero = true;
  std::vector<Block> bs;
  const auto juntar = [&] {
    for (Block& b : bs) {
      if (!primero) unido += b.continues_list(previo) ? "\n" : "\n\n";
      primero = false;
      unido += b.text;
      previo.kind = b.kind;
      previo.num_id = std::move(b.num_id);
    }
    bs.clear();
  };

  bool cuerpo = false;
  bool sigue = lector.next();
  while (sigue) {
    if (cuerpo || lector.node() != Nodo::kElement || lector.depth() != 1 || !lector.is(W, "body")) {
      sigue = lector.next();
      continue;
    }
    cuerpo = true;
    const bool vacio = lector.is_empty_element();
    sigue = lector.next();
    if (!vacio && sigue) sigue = expand_children(lector, 2, [&](const xmlNode* hijo) {
      child_blocks(hijo, bs);
      juntar();
    });
  }
  if (!cuerpo) throw std::runtime_error("el .docx no tiene cuerpo");

  // Spaces and tabs before a line break go; more than one empty line in a
  // row becomes one.
  std::string out;
  out.reserve(unido.size());
  for (char c : unido) {
    if (c == '\n') {
      while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
      if (out.size() >= 2 && out.ends_with("\n\n")) continue;
    }
    out += c;
  }
  return std::string(text::trim(out));
}

}  // namespace tolvane::converters::docx
