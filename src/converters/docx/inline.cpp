// Inline content: runs, hyperlinks, symbols, breaks, note references and
// pictures turned into pieces, and the pieces composed into Markdown with
// one emphasis span per stretch of text of the same look.
#include <algorithm>

#include "converters/docx/namespaces.hpp"
#include "converters/docx/omml.hpp"
#include "converters/docx/state.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"
#include "text/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = text::xml;

namespace {

// A toggle property is on when present, unless its value says otherwise.
bool activo(const xmlNode* rpr, std::string_view nombre) {
  const xmlNode* p = xml::child(rpr, W, nombre);
  if (p == nullptr) return false;
  auto val = xml::attr(p, W, "val");
  if (!val || val->empty()) return true;
  std::string v = text::to_lower(*val);
  return v != "0" && v != "false" && v != "off";
}

bool estilo_de_codigo(std::string_view nombre) {
  static const text::Regex kCodigo("code|c[oó]digo|html\\s*code", text::Regex::kIgnoreCase);
  return kCodigo.search(nombre).has_value();
}

void anadir_texto(Pieces& out, std::string texto, const RunStyle& estilo) {
  out.push_back(Piece{Piece::Kind::text, std::move(texto), estilo});
}

void anadir_crudo(Pieces& out, std::string texto) {
  out.push_back(Piece{Piece::Kind::raw, std::move(texto), {}});
}

void volcar(std::string& salida, std::string& acumulado, const RunStyle& estilo, bool dolares = false) {
  if (acumulado.empty()) return;
  std::string_view todo = acumulado;
  std::string_view nucleo = text::trim(todo);
  if (nucleo.empty()) {
    salida += acumulado;
    acumulado.clear();
    return;
  }
  std::size_t inicio = static_cast<std::size_t>(nucleo.data() - todo.data());
  salida.append(todo.substr(0, inicio));
  if (estilo.mono) {
    // A code span: nothing inside is escaped and no backtick may close it
    // early; bold and italic cannot be shown inside it.
    salida += '`';
    for (char c : nucleo)
      if (c != '`') salida += c;
    salida += '`';
  } else {
    std::string_view marca = estilo.bold && estilo.italic ? "***"
                             : estilo.bold                 ? "**"
                             : estilo.italic                 ? "*"
                                                              : "";
    // Next to an equation a "$" of the text would open or close math.
    salida += marca;
    const std::string escapado = markdown::escape_inline(nucleo, markdown::kWord);
    salida += dolares ? markdown::escape_dollars(escapado) : escapado;
    salida += marca;
  }
  salida.append(todo.substr(inicio + nucleo.size()));
  acumulado.clear();
}

}  // namespace

std::string componer(const Pieces& trozos, bool paragraph) {
  const bool formulas =
      std::any_of(trozos.begin(), trozos.end(), [](const Piece& t) { return t.kind == Piece::Kind::equation; });
  // A paragraph that holds nothing but equations sets them apart.
  const bool solo_formulas = formulas && paragraph && std::all_of(trozos.begin(), trozos.end(), [](const Piece& t) {
                               return t.kind == Piece::Kind::equation ||
                                      (t.kind == Piece::Kind::text && text::is_blank(t.text));
                             });
  std::string salida;
  std::string acumulado;
  RunStyle actual;
  for (const Piece& t : trozos) {
    if (t.kind == Piece::Kind::raw) {
      volcar(salida, acumulado, actual, formulas);
      salida += t.text;
      continue;
    }
    if (t.kind == Piece::Kind::equation) {
      // An equation ends the emphasis span before it and opens none.
      volcar(salida, acumulado, actual, formulas);
      if (paragraph && (t.display || solo_formulas))
        salida += "\n$$" + t.text + "$$\n";
      else
        salida += "$" + t.text + "$";
      continue;
    }
    if (t.text.empty()) continue;
    if (!acumulado.empty() && !(t.style == actual)) volcar(salida, acumulado, actual, formulas);
    actual = t.style;
    acumulado += t.text;
  }
  volcar(salida, acumulado, actual, formulas);
  return salida;
}

std::string simbolo(const xmlNode* sym) {
  std::string valor = xml::attr(sym, W, "char").value_or("");
  std::string_view s = valor;
  bool negativo = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negativo = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  if (s.empty()) return "";
  std::uint32_t codigo = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return "";  // not a number: the symbol gives nothing
    if (codigo <= 0x10FFFF) codigo = codigo * 16 + static_cast<std::uint32_t>(d);
  }
  if ((negativo && codigo != 0) || codigo > 0x10FFFF)
    throw SymbolError("un símbolo del .docx tiene un código que no es un carácter («" + valor + "»)");
  if (codigo >= 0xF000 && codigo <= 0xF0FF) return "-";  // where symbol fonts keep their glyphs
  if (codigo >= 0xD800 && codigo <= 0xDFFF) return "";   // names no character
  std::string out;
  text::append_utf8(out, codigo);
  return out;
}

RunStyle Conversor::estilo_run(const xmlNode* rpr) const {
  RunStyle e;
  if (rpr == nullptr) return e;
  e.bold = activo(rpr, "b") || activo(rpr, "bCs");
  e.italic = activo(rpr, "i") || activo(rpr, "iCs");
  if (const xmlNode* rs = xml::child(rpr, W, "rStyle"))
    if (const Style* est = style(rs)) e.mono = est->mono || estilo_de_codigo(est->nombre);
  if (const xmlNode* f = xml::child(rpr, W, "rFonts")) {
    if (auto ascii = xml::attr(f, W, "ascii")) {
      auto [it, nuevo] = mono_fonts_.try_emplace(*ascii, false);
      if (nuevo) it->second = is_mono_font(*ascii);
      if (it->second) e.mono = true;
    }
  }
  return e;
}

void Conversor::trozos(const xmlNode* nodo, Pieces& out) {
  for (const xmlNode* c = nodo->children; c != nullptr; c = c->next) {
    if (es_omml(c, "oMath") || es_omml(c, "oMathPara")) {
      equations(c, out);
      continue;
    }
    if (c->type != XML_ELEMENT_NODE || xml::ns_uri(c) != W) continue;
    std::string_view n = xml::local_name(c);
    if (n == "r") {
      run(c, out);
    } else if (n == "hyperlink") {
      if (auto t = hipervinculo(c)) out.push_back(std::move(*t));
    } else if (n == "ins" || n == "smartTag" || n == "fldSimple" || n == "bdo" || n == "dir") {
      trozos(c, out);
    } else if (n == "sdt") {
      if (const xmlNode* contenido = xml::child(c, W, "sdtContent")) trozos(contenido, out);
    }
    // w:del (deleted text of tracked changes) and everything else: nothing.
  }
}

void Conversor::run(const xmlNode* r, Pieces& out) {
  const RunStyle estilo = estilo_run(xml::child(r, W, "rPr"));
  for (const xmlNode* c = r->children; c != nullptr; c = c->next) {
    // Some writers put the equation inside a run: it takes none of the
    // run's emphasis, and a run that holds nothing else leaves no marker.
    if (es_omml(c, "oMath") || es_omml(c, "oMathPara")) {
      equations(c, out);
      continue;
    }
    if (c->type != XML_ELEMENT_NODE || xml::ns_uri(c) != W) continue;
    std::string_view n = xml::local_name(c);
    if (n == "t") {
      anadir_texto(out, xml::text(c), estilo);
    } else if (n == "tab") {
      anadir_texto(out, " ", estilo);
    } else if (n == "br" || n == "cr") {
      anadir_texto(out, "\n", estilo);
    } else if (n == "noBreakHyphen") {
      anadir_texto(out, "-", estilo);
    } else if (n == "sym") {
      anadir_texto(out, simbolo(c), estilo);
    } else if (n == "drawing" || n == "pict" || n == "object") {
      if (auto md = imagen_de_dibujo(c)) anadir_crudo(out, std::move(*md));
    } else if (n == "footnoteReference" || n == "endnoteReference") {
      const auto& notas = n == "footnoteReference" ? footnotes_ : endnotes_;
      auto it = notas.find(xml::attr(c, W, "id").value_or(""));
      if (it != notas.end()) anadir_crudo(out, " ^[" + it->second + "]");
    }
  }
}

void Conversor::equations(const xmlNode* m, Pieces& out) {
  if (es_omml(m, "oMath")) return equation(m, false, out);
  for (const xmlNode* c = m->children; c != nullptr; c = c->next)
    if (es_omml(c, "oMath")) equation(c, true, out);
}

void Conversor::equation(const xmlNode* omath, bool display, Pieces& out) {
  Formula f = omml_a_latex(omath);
  if (!f.reconocida) advertencias_.emplace_back(kAvisoEcuacion);
  if (!f.latex.empty()) out.push_back(Piece{Piece::Kind::equation, std::move(f.latex), {}, display});
}

std::optional<Piece> Conversor::hipervinculo(const xmlNode* nodo) {
  Pieces dentro;
  trozos(nodo, dentro);
  std::string compuesto = componer(dentro);
  std::string_view texto = text::trim(compuesto);
  if (texto.empty()) return std::nullopt;
  std::string destino;
  if (auto it = rels_.find(xml::attr(nodo, R, "id").value_or("")); it != rels_.end())
    destino = it->second.target;
  if (destino.empty()) {
    std::string ancla = xml::attr(nodo, W, "anchor").value_or("");
    if (!ancla.empty()) destino = "#" + ancla;
  }
  Piece t{Piece::Kind::raw, std::string(texto), {}};
  if (!destino.empty()) t.text = "[" + t.text + "](" + destino + ")";
  return t;
}

}  // namespace tolvane::converters::docx
