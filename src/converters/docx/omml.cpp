// Office Math to LaTeX. Word keeps an equation as a tree of constructs
// (fractions, scripts, radicals, n-ary operators, delimiters...) whose
// leaves are runs of Unicode text; each construct maps to its LaTeX command
// and each letter or operator to the command LaTeX has for it.
//
// The LaTeX is written without spaces where none are needed: a display
// equation stands on a line of its own, and the cleaner drops lines made
// mostly of one-character words, which "a = b + c - d" would be.
#include "converters/docx/omml.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "converters/docx/namespaces.hpp"
#include "converters/docx/state.hpp"
#include "text/unicode.hpp"
#include "text/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = text::xml;

namespace {

// Transitional and Strict names of Office Math.
constexpr std::string_view kMath = "http://schemas.openxmlformats.org/officeDocument/2006/math";
constexpr std::string_view kMathStrict = "http://purl.oclc.org/ooxml/officeDocument/math";
constexpr std::string_view kWordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// Equations nest a few levels deep; a tree nested deeper than this is no
// equation anyone typed, and is written as its text.
constexpr int kProfundidadMaxima = 60;

bool es_math(const xmlNode* n) {
  if (n == nullptr || n->type != XML_ELEMENT_NODE) return false;
  std::string_view ns = xml::ns_uri(n);
  return ns == kMath || ns == kMathStrict;
}

bool es_word(const xmlNode* n, std::string_view local) {
  if (n == nullptr || n->type != XML_ELEMENT_NODE || xml::local_name(n) != local) return false;
  std::string_view ns = xml::ns_uri(n);
  return ns == W || ns == kWordStrict;
}

bool es(const xmlNode* n, std::string_view local) { return es_math(n) && xml::local_name(n) == local; }

const xmlNode* hijo(const xmlNode* n, std::string_view local) {
  if (n == nullptr) return nullptr;
  for (const xmlNode* c = n->children; c != nullptr; c = c->next)
    if (es(c, local)) return c;
  return nullptr;
}

// The one construct an argument holds (its properties aside), or nullptr
// when it holds none or several.
const xmlNode* unico_hijo(const xmlNode* e) {
  const xmlNode* unico = nullptr;
  for (const xmlNode* c = e != nullptr ? e->children : nullptr; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || xml::local_name(c).ends_with("Pr")) continue;
    if (unico != nullptr) return nullptr;
    unico = c;
  }
  return unico;
}

// The m:val of a property: nothing when the property is absent, "" when it
// is present without a value.
std::optional<std::string> valor(const xmlNode* propiedades, std::string_view local) {
  const xmlNode* p = hijo(propiedades, local);
  if (p == nullptr) return std::nullopt;
  for (const xmlAttr* a = p->properties; a != nullptr; a = a->next) {
    if (std::string_view(reinterpret_cast<const char*>(a->name)) != "val") continue;
    xmlChar* v = xmlNodeListGetString(p->doc, a->children, 1);
    std::string out = v != nullptr ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
  }
  return std::string();
}

// An on/off property: on when present unless its value says otherwise.
bool activo(const xmlNode* propiedades, std::string_view local) {
  auto v = valor(propiedades, local);
  return v && *v != "0" && *v != "off" && *v != "false";
}

// The letters of LaTeX command names: ASCII ones only, whatever Unicode
// calls a letter.
bool letra_latex(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char32_t primer_cp(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = 0;
  return text::next_cp(s, i);
}

// ---- Characters -----------------------------------------------------------

const std::unordered_map<char32_t, std::string_view>& comandos() {
  static const std::unordered_map<char32_t, std::string_view> tabla = {
      // Greek: only the capitals that differ from Latin ones have commands.
      {U'α', "\\alpha"}, {U'β', "\\beta"}, {U'γ', "\\gamma"}, {U'δ', "\\delta"},
      {U'ε', "\\varepsilon"}, {U'ϵ', "\\epsilon"}, {U'ζ', "\\zeta"}, {U'η', "\\eta"},
      {U'θ', "\\theta"}, {U'ϑ', "\\vartheta"}, {U'ι', "\\iota"}, {U'κ', "\\kappa"},
      {U'ϰ', "\\varkappa"}, {U'λ', "\\lambda"}, {U'μ', "\\mu"}, {U'ν', "\\nu"},
      {U'ξ', "\\xi"}, {U'ο', "o"}, {U'π', "\\pi"}, {U'ϖ', "\\varpi"}, {U'ρ', "\\rho"},
      {U'ϱ', "\\varrho"}, {U'σ', "\\sigma"}, {U'ς', "\\varsigma"}, {U'τ', "\\tau"},
      {U'υ', "\\upsilon"}, {U'φ', "\\varphi"}, {U'ϕ', "\\phi"}, {U'χ', "\\chi"},
      {U'ψ', "\\psi"}, {U'ω', "\\omega"}, {U'Γ', "\\Gamma"}, {U'Δ', "\\Delta"},
      {U'Θ', "\\Theta"}, {U'ϴ', "\\Theta"}, {U'Λ', "\\Lambda"}, {U'Ξ', "\\Xi"}, {U'Π', "\\Pi"},
      {U'Σ', "\\Sigma"}, {U'Υ', "\\Upsilon"}, {U'Φ', "\\Phi"}, {U'Ψ', "\\Psi"},
      {U'Ω', "\\Omega"}, {U'Α', "A"}, {U'Β', "B"}, {U'Ε', "E"}, {U'Ζ', "Z"}, {U'Η', "H"},
      {U'Ι', "I"}, {U'Κ', "K"}, {U'Μ', "M"}, {U'Ν', "N"}, {U'Ο', "O"}, {U'Ρ', "P"},
      {U'Τ', "T"}, {U'Χ', "X"},
      // Relations.
      {U'≤', "\\leq"}, {U'≥', "\\geq"}, {U'≠', "\\neq"}, {U'≈', "\\approx"},
      {U'≡', "\\equiv"}, {U'∼', "\\sim"}, {U'≃', "\\simeq"}, {U'≅', "\\cong"},
      {U'∝', "\\propto"}, {U'≪', "\\ll"}, {U'≫', "\\gg"}, {U'≺', "\\prec"}, {U'≻', "\\succ"},
      {U'≼', "\\preceq"}, {U'≽', "\\succeq"}, {U'∈', "\\in"}, {U'∉', "\\notin"}, {U'∋', "\\ni"},
      {U'⊂', "\\subset"}, {U'⊃', "\\supset"}, {U'⊆', "\\subseteq"}, {U'⊇', "\\supseteq"},
      {U'⊄', "\\not\\subset"}, {U'⊥', "\\perp"}, {U'∥', "\\parallel"}, {U'∣', "\\mid"},
      {U'≔', "\\coloneqq"}, {U'≜', "\\triangleq"}, {U'≐', "\\doteq"}, {U'⊢', "\\vdash"},
      {U'⊨', "\\models"},
      // Operators.
      {U'±', "\\pm"}, {U'∓', "\\mp"}, {U'×', "\\times"}, {U'÷', "\\div"}, {U'·', "\\cdot"},
      {U'⋅', "\\cdot"}, {U'∘', "\\circ"}, {U'∙', "\\bullet"}, {U'∗', "\\ast"}, {U'⋆', "\\star"},
      {U'∪', "\\cup"}, {U'∩', "\\cap"}, {U'∧', "\\wedge"}, {U'∨', "\\vee"}, {U'¬', "\\neg"},
      {U'⊕', "\\oplus"}, {U'⊗', "\\otimes"}, {U'⊙', "\\odot"}, {U'⊖', "\\ominus"},
      {U'∖', "\\setminus"}, {U'†', "\\dagger"}, {U'‡', "\\ddagger"}, {U'√', "\\surd"},
      {U'−', "-"}, {U'∕', "/"}, {U'∑', "\\sum"}, {U'∏', "\\prod"}, {U'∐', "\\coprod"},
      {U'∫', "\\int"}, {U'∬', "\\iint"}, {U'∭', "\\iiint"}, {U'∮', "\\oint"},
      {U'⋃', "\\bigcup"}, {U'⋂', "\\bigcap"}, {U'⋁', "\\bigvee"}, {U'⋀', "\\bigwedge"},
      {U'⨁', "\\bigoplus"}, {U'⨂', "\\bigotimes"}, {U'⨀', "\\bigodot"},
      // Arrows.
      {U'→', "\\rightarrow"}, {U'←', "\\leftarrow"}, {U'↔', "\\leftrightarrow"},
      {U'↑', "\\uparrow"}, {U'↓', "\\downarrow"}, {U'⇒', "\\Rightarrow"}, {U'⇐', "\\Leftarrow"},
      {U'⇔', "\\Leftrightarrow"}, {U'↦', "\\mapsto"}, {U'⟶', "\\longrightarrow"},
      {U'⟹', "\\Longrightarrow"}, {U'⟺', "\\Longleftrightarrow"}, {U'⇌', "\\rightleftharpoons"},
      // Other symbols.
      {U'∞', "\\infty"}, {U'∂', "\\partial"}, {U'∇', "\\nabla"}, {U'∀', "\\forall"},
      {U'∃', "\\exists"}, {U'∄', "\\nexists"}, {U'∅', "\\emptyset"}, {U'∠', "\\angle"},
      {U'△', "\\triangle"}, {U'ℏ', "\\hbar"}, {U'ℓ', "\\ell"}, {U'℘', "\\wp"}, {U'ℜ', "\\Re"},
      {U'ℑ', "\\Im"}, {U'ℵ', "\\aleph"}, {U'…', "\\ldots"}, {U'⋯', "\\cdots"},
      {U'⋮', "\\vdots"}, {U'⋱', "\\ddots"}, {U'°', "^{\\circ}"}, {U'′', "'"}, {U'″', "''"},
      {U'‴', "'''"}, {U'⟨', "\\langle"}, {U'⟩', "\\rangle"}, {U'⌊', "\\lfloor"},
      {U'⌋', "\\rfloor"}, {U'⌈', "\\lceil"}, {U'⌉', "\\rceil"}, {U'‖', "\\|"},
      {U'ℎ', "h"}, {U'ℂ', "\\mathbb{C}"}, {U'ℍ', "\\mathbb{H}"}, {U'ℕ', "\\mathbb{N}"},
      {U'ℙ', "\\mathbb{P}"}, {U'ℚ', "\\mathbb{Q}"}, {U'ℝ', "\\mathbb{R}"}, {U'ℤ', "\\mathbb{Z}"},
      {U'ℬ', "\\mathcal{B}"}, {U'ℰ', "\\mathcal{E}"}, {U'ℱ', "\\mathcal{F}"},
      {U'ℋ', "\\mathcal{H}"}, {U'ℐ', "\\mathcal{I}"}, {U'ℒ', "\\mathcal{L}"},
      {U'ℳ', "\\mathcal{M}"}, {U'ℛ', "\\mathcal{R}"}, {U'ℭ', "\\mathfrak{C}"},
      {U'ℌ', "\\mathfrak{H}"}, {U'ℨ', "\\mathfrak{Z}"}, {U'ℯ', "e"}, {U'ℊ', "g"}, {U'ℴ', "o"},
      {U'ı', "\\imath"}, {U'ȷ', "\\jmath"},
      // ASCII that LaTeX reads as markup.
      {U'{', "\\{"}, {U'}', "\\}"}, {U'#', "\\#"}, {U'%', "\\%"}, {U'$', "\\$"}, {U'_', "\\_"},
      {U'~', "\\sim"}, {U'^', "\\wedge"}, {U'\\', "\\backslash"},
  };
  return tabla;
}

// Characters that show nothing: the invisible operators Word puts between a
// function name and its argument, joiners and the like.
bool invisible(char32_t c) {
  return (c >= 0x2061 && c <= 0x2064) || c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF;
}

// A letter of the Mathematical Alphanumeric Symbols block (bold, italic,
// script, double-struck...): its plain letter and the command of its style.
struct StyledLetter {
  char32_t base = 0;
  std::string_view estilo;  // "" for italic, which is how math shows letters anyway
};

std::optional<StyledLetter> letra_matematica(char32_t c) {
  if (c < 0x1D400 || c > 0x1D7FF) return std::nullopt;
  if (c <= 0x1D6A3) {
    static constexpr std::array<std::string_view, 13> kLatinas = {
        "\\mathbf", "", "\\boldsymbol", "\\mathcal", "\\mathcal", "\\mathfrak", "\\mathbb",
        "\\mathfrak", "\\mathsf", "\\mathsf", "\\mathsf", "\\mathsf", "\\mathtt"};
    const std::uint32_t k = c - 0x1D400;
    const std::uint32_t letra = k % 52;
    return StyledLetter{letra < 26 ? U'A' + letra : U'a' + (letra - 26), kLatinas[k / 52]};
  }
  if (c == 0x1D6A4) return StyledLetter{U'ı', ""};
  if (c == 0x1D6A5) return StyledLetter{U'ȷ', ""};
  if (c >= 0x1D6A8 && c <= 0x1D7C9) {
    static constexpr std::array<std::string_view, 5> kGriegas = {"\\boldsymbol", "", "\\boldsymbol",
                                                                 "\\boldsymbol", "\\boldsymbol"};
    static constexpr std::array<char32_t, 7> kFinales = {U'∂', U'ϵ', U'ϑ', U'ϰ', U'ϕ', U'ϱ', U'ϖ'};
    const std::uint32_t k = c - 0x1D6A8;
    const std::uint32_t i = k % 58;
    char32_t base = i < 25    ? (i == 17 ? U'Θ' : 0x391 + i)
                    : i == 25 ? U'∇'
                    : i < 51  ? 0x3B1 + (i - 26)
                              : kFinales[i - 51];
    return StyledLetter{base, kGriegas[k / 58]};
  }
  if (c >= 0x1D7CE) {
    static constexpr std::array<std::string_view, 5> kCifras = {"\\mathbf", "\\mathbb", "\\mathsf",
                                                                "\\mathsf", "\\mathtt"};
    const std::uint32_t k = c - 0x1D7CE;
    return StyledLetter{U'0' + k % 10, kCifras[k / 10]};
  }
  return std::nullopt;
}

// Appends a piece of LaTeX, with a space only where a command name would
// otherwise run into the letters after it ("\alpha x", not "\alphax").
void juntar(std::string& out, std::string_view pieza) {
  if (pieza.empty()) return;
  if (letra_latex(pieza.front()) && !out.empty() &&
      letra_latex(out.back())) {
    std::size_t k = out.size();
    while (k > 0 && letra_latex(out[k - 1])) --k;
    if (k > 0 && out[k - 1] == '\\') out += ' ';
  }
  out.append(pieza);
}

// One character in math: its command, or itself.
void caracter(std::string& out, char32_t c, bool alineacion) {
  if (invisible(c)) return;
  if (c == '&') {
    out += alineacion ? "&" : "\\&";
    return;
  }
  if (auto letra = letra_matematica(c)) {
    std::string base;
    caracter(base, letra->base, false);
    if (letra->estilo.empty()) {
      juntar(out, base);
    } else {
      juntar(out, letra->estilo);
      out += '{' + base + '}';
    }
    return;
  }
  const auto& tabla = comandos();
  if (auto it = tabla.find(c); it != tabla.end()) {
    juntar(out, it->second);
    return;
  }
  std::string s;
  text::append_utf8(s, c);
  juntar(out, s);
}

// The names LaTeX has an operator command for.
bool funcion_conocida(std::string_view nombre) {
  static constexpr std::array<std::string_view, 32> kNombres = {
      "sin", "cos", "tan",  "cot", "sec", "csc",  "arcsin", "arccos", "arctan", "sinh", "cosh",
      "tanh", "coth", "log", "ln",  "lg",  "exp", "lim",    "max",    "min",    "sup",  "inf",
      "det", "dim",  "ker", "deg", "gcd", "arg",  "hom",    "Pr",     "liminf", "limsup"};
  return std::find(kNombres.begin(), kNombres.end(), nombre) != kNombres.end();
}

bool solo_letras(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return letra_latex(c); });
}

// Whether the LaTeX is one atom that a script can follow without braces:
// one character, one command, or one command with a single group.
bool atomo(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  text::next_cp(s, i);
  if (i == s.size() && s != "\\") return true;
  if (s[0] != '\\') return false;
  std::size_t k = 1;
  while (k < s.size() && letra_latex(s[k])) ++k;
  if (k == 1) return s.size() == 2;  // "\{", "\|"
  if (k == s.size()) return true;
  if (s[k] != '{' || s.back() != '}') return false;
  int nivel = 0;
  for (std::size_t j = k; j < s.size(); ++j) {
    if (s[j] == '\\') {
      ++j;
      continue;
    }
    if (s[j] == '{') ++nivel;
    if (s[j] == '}' && --nivel == 0 && j + 1 != s.size()) return false;
  }
  return true;
}

std::string agrupado(const std::string& s) { return atomo(s) ? s : "{" + s + "}"; }

// A delimiter character as \left and \right take it.
std::string delimitador(std::string_view c) {
  if (c.empty()) return ".";
  if (c == "(" || c == ")" || c == "[" || c == "]" || c == "|" || c == "/") return std::string(c);
  if (c == "{") return "\\{";
  if (c == "}") return "\\}";
  static const std::unordered_map<char32_t, std::string_view> tabla = {
      {U'⟨', "\\langle"}, {U'⟩', "\\rangle"}, {U'⌊', "\\lfloor"}, {U'⌋', "\\rfloor"},
      {U'⌈', "\\lceil"},  {U'⌉', "\\rceil"},  {U'‖', "\\|"},       {U'〈', "\\langle"},
      {U'〉', "\\rangle"}, {U'⟦', "[\\!["},    {U'⟧', "]\\!]"}};
  if (auto it = tabla.find(primer_cp(c)); it != tabla.end()) return std::string(it->second);
  return ".";
}

std::string_view acento(char32_t c) {
  switch (c) {
    case 0x0300: return "\\grave";
    case 0x0301: return "\\acute";
    case 0x0302: case U'^': return "\\hat";
    case 0x0303: case U'~': return "\\tilde";
    case 0x0304: case U'¯': return "\\bar";
    case 0x0305: return "\\overline";
    case 0x0306: return "\\breve";
    case 0x0307: case U'˙': return "\\dot";
    case 0x0308: case U'¨': return "\\ddot";
    case 0x030C: return "\\check";
    case 0x20DB: return "\\dddot";
    case 0x20D7: case U'→': return "\\vec";
    case 0x20D6: case U'←': return "\\overleftarrow";
    case 0x20E1: case U'↔': return "\\overleftrightarrow";
    default: return "";
  }
}

class Translator {
 public:
  Formula formula(const xmlNode* n) {
    Formula f;
    f.latex = nodo(n);
    f.reconocida = reconocida_;
    return f;
  }

 private:
  // The LaTeX of a container's content (m:e, m:num, m:sub, an m:oMath...).
  std::string contenido(const xmlNode* n) {
    std::string out;
    if (n == nullptr) return out;
    if (++profundidad_ > kProfundidadMaxima) {
      reconocida_ = false;
      out = lineal(n);
    } else {
      for (const xmlNode* c = n->children; c != nullptr; c = c->next) juntar(out, nodo(c));
    }
    --profundidad_;
    return out;
  }

  std::string arg(const xmlNode* n, std::string_view local) { return contenido(hijo(n, local)); }

  // A script or a limit: ordinary math, even under a function name
  // ("log" with the base b, "lim" with n→∞).
  std::string indice(const xmlNode* n, std::string_view local) {
    const bool antes = nombre_funcion_;
    nombre_funcion_ = false;
    std::string out = arg(n, local);
    nombre_funcion_ = antes;
    return out;
  }

  // The base of a script. A delimited group needs no braces: "(x+y)^{2}"
  // reads as Word shows it.
  std::string base(const xmlNode* n) {
    const xmlNode* e = hijo(n, "e");
    std::string s = contenido(e);
    return es(unico_hijo(e), "d") ? s : agrupado(s);
  }

  // The plain text of the runs below n, characters mapped as in any run.
  std::string lineal(const xmlNode* n) {
    std::string out;
    walk_elements(n, [&](const xmlNode* c) {
      if ((es(c, "t") || es_word(c, "t")) && !borrado(c, n)) texto(out, xml::text(c));
      return false;
    });
    return out;
  }

  // Whether the element stands inside deleted text of tracked changes.
  static bool borrado(const xmlNode* c, const xmlNode* hasta) {
    for (const xmlNode* p = c->parent; p != nullptr && p != hasta; p = p->parent)
      if (es_word(p, "del")) return true;
    return false;
  }

  // Characters of math text; white space goes, as LaTeX math ignores it.
  void texto(std::string& out, std::string_view t) {
    std::size_t i = 0;
    while (i < t.size()) {
      char32_t c = text::next_cp(t, i);
      if (!text::is_space(c)) caracter(out, c, alineacion_);
    }
  }

  std::string nodo(const xmlNode* n) {
    if (n->type != XML_ELEMENT_NODE) return "";
    if (!es_math(n)) return palabra(n);
    const std::string_view l = xml::local_name(n);
    if (l.ends_with("Pr")) return "";  // properties: read by the construct that owns them
    if (l == "r") return run(n);
    if (l == "f") return fraccion(n);
    if (l == "sSub") return base(n) + "_{" + indice(n, "sub") + "}";
    if (l == "sSup") return base(n) + "^{" + indice(n, "sup") + "}";
    if (l == "sSubSup")
      return base(n) + "_{" + indice(n, "sub") + "}^{" + indice(n, "sup") + "}";
    if (l == "sPre") {
      std::string out = "{}_{" + arg(n, "sub") + "}^{" + arg(n, "sup") + "}";
      juntar(out, arg(n, "e"));
      return out;
    }
    if (l == "rad") {
      std::string grado = activo(hijo(n, "radPr"), "degHide") ? "" : arg(n, "deg");
      return (grado.empty() ? "\\sqrt{" : "\\sqrt[" + grado + "]{") + arg(n, "e") + "}";
    }
    if (l == "nary") return nario(n);
    if (l == "d") return delimitado(n);
    if (l == "acc") return acentuado(n);
    if (l == "bar") {
      const bool arriba = valor(hijo(n, "barPr"), "pos").value_or("bot") == "top";
      return (arriba ? "\\overline{" : "\\underline{") + arg(n, "e") + "}";
    }
    if (l == "groupChr") return agrupador(n);
    if (l == "borderBox") return "\\boxed{" + arg(n, "e") + "}";
    if (l == "box") return arg(n, "e");
    if (l == "phant") {
      const xmlNode* pr = hijo(n, "phantPr");
      const auto ver = valor(pr, "show");
      if (ver && (*ver == "0" || *ver == "off" || *ver == "false")) return "\\phantom{" + arg(n, "e") + "}";
      return arg(n, "e");
    }
    if (l == "func") return funcion(n);
    if (l == "limLow" || l == "limUpp") return limite(n, l == "limLow");
    if (l == "m") return matriz(n);
    if (l == "eqArr") return arreglo(n);
    if (l == "oMathPara") {
      std::vector<std::string> lineas;
      for (const xmlNode* c = n->children; c != nullptr; c = c->next)
        if (es(c, "oMath")) lineas.push_back(contenido(c));
      if (lineas.size() == 1) return lineas[0];
      return filas("\\begin{gathered}", lineas, "\\end{gathered}");
    }
    if (l == "oMath" || l == "e" || l == "num" || l == "den" || l == "sub" || l == "sup" || l == "deg" ||
        l == "lim" || l == "fName" || l == "mr")
      return contenido(n);
    reconocida_ = false;
    return lineal(n);
  }

  // Word markup inside an equation: tracked changes, bookmarks, and now and
  // then an ordinary run of text.
  std::string palabra(const xmlNode* n) {
    const std::string_view l = xml::local_name(n);
    if (es_word(n, "del") || es_word(n, "moveFrom")) return "";
    if (es_word(n, "ins") || es_word(n, "moveTo") || es_word(n, "smartTag") || es_word(n, "customXml") ||
        es_word(n, "hyperlink") || es_word(n, "sdtContent") || es_word(n, "sdt"))
      return contenido(n);
    if (es_word(n, "r")) {
      std::string t;
      for (const xmlNode* c = n->children; c != nullptr; c = c->next)
        if (es_word(c, "t")) t += xml::text(c);
      return t.empty() ? "" : "\\text{" + texto_llano(t) + "}";
    }
    if (l.starts_with("bookmark") || l.starts_with("perm") || l.starts_with("comment") || l == "proofErr" ||
        l.ends_with("RangeStart") || l.ends_with("RangeEnd") || l == "rPr")
      return "";
    reconocida_ = false;
    return lineal(n);
  }

  // Text set upright as words (\text{...}): only what would end the group
  // or start a command is escaped.
  static std::string texto_llano(std::string_view t) {
    std::string out;
    for (char c : t) {
      if (c == '{' || c == '}' || c == '$' || c == '%' || c == '#' || c == '&' || c == '_') out += '\\';
      if (c == '\\') {
        out += "\\textbackslash{}";
        continue;
      }
      out += c;
    }
    return out;
  }

  std::string run(const xmlNode* r) {
    std::string crudo;
    for (const xmlNode* c = r->children; c != nullptr; c = c->next)
      if (es(c, "t") || es_word(c, "t")) crudo += xml::text(c);
    if (crudo.empty()) return "";
    const xmlNode* pr = hijo(r, "rPr");
    if (activo(pr, "nor")) return "\\text{" + texto_llano(crudo) + "}";

    const std::string_view t = text::trim(crudo);
    const std::string sty = valor(pr, "sty").value_or(nombre_funcion_ ? "p" : "i");
    const std::string scr = valor(pr, "scr").value_or("roman");
    // Words set upright ("for all", "otherwise") keep the spaces between them.
    if (scr == "roman" && sty == "p" && t.find(' ') != std::string_view::npos) return "\\text{" + texto_llano(t) + "}";
    if (scr == "roman" && (sty == "p" || nombre_funcion_) && solo_letras(t)) {
      // Function names: the command LaTeX has, else an upright operator.
      if (funcion_conocida(t)) return "\\" + std::string(t);
      if (nombre_funcion_ && t.size() > 1) return "\\operatorname{" + std::string(t) + "}";
    }
    std::string dentro;
    texto(dentro, crudo);
    if (dentro.empty()) return "";
    std::string_view estilo = scr == "double-struck" ? "\\mathbb"
                              : scr == "script"      ? "\\mathcal"
                              : scr == "fraktur"     ? "\\mathfrak"
                              : scr == "sans-serif"  ? "\\mathsf"
                              : scr == "monospace"   ? "\\mathtt"
                              : sty == "p"           ? "\\mathrm"
                              : sty == "b"           ? "\\mathbf"
                              : sty == "bi"          ? "\\boldsymbol"
                                                     : "";
    // Operators and figures keep their look and spacing without a style.
    const bool letras = std::any_of(t.begin(), t.end(), [](char c) {
      return letra_latex(c) || (static_cast<unsigned char>(c) & 0x80);
    });
    if (estilo.empty() || !letras) return dentro;
    if (estilo == "\\mathbf" && dentro.find('\\') != std::string::npos) estilo = "\\boldsymbol";
    return std::string(estilo) + "{" + dentro + "}";
  }

  std::string fraccion(const xmlNode* f) {
    const std::string tipo = valor(hijo(f, "fPr"), "type").value_or("bar");
    const std::string num = arg(f, "num");
    const std::string den = arg(f, "den");
    if (tipo == "lin") return agrupado(num) + "/" + agrupado(den);
    if (tipo == "skw") return "{}^{" + num + "}/{}_{" + den + "}";
    if (tipo == "noBar") return "\\genfrac{}{}{0pt}{}{" + num + "}{" + den + "}";
    return "\\frac{" + num + "}{" + den + "}";
  }

  std::string nario(const xmlNode* n) {
    const xmlNode* pr = hijo(n, "naryPr");
    std::string chr = valor(pr, "chr").value_or("∫");
    std::string op;
    if (chr.empty()) {
      op = "\\int";
    } else {
      caracter(op, primer_cp(chr), false);
      if (op.empty() || op[0] != '\\') op = "\\mathop{" + op + "}";
    }
    const bool integral = op.find("int") != std::string::npos;
    const std::string lugar = valor(pr, "limLoc").value_or(integral ? "subSup" : "undOvr");
    if (integral && lugar == "undOvr") op += "\\limits";
    const std::string sub = activo(pr, "subHide") ? "" : arg(n, "sub");
    const std::string sup = activo(pr, "supHide") ? "" : arg(n, "sup");
    if (!sub.empty()) op += "_{" + sub + "}";
    if (!sup.empty()) op += "^{" + sup + "}";
    juntar(op, arg(n, "e"));
    return op;
  }

  // Whether the construct holds something taller than a line of text, for
  // which the delimiters must grow.
  static bool alto(const xmlNode* n) {
    bool hay = false;
    walk_elements(n, [&](const xmlNode* c) {
      if (!es_math(c)) return false;
      std::string_view l = xml::local_name(c);
      hay = l == "nary" || l == "m" || l == "eqArr" || l == "limLow" || l == "limUpp" ||
            (l == "f" && valor(hijo(c, "fPr"), "type").value_or("bar") != "lin");
      return hay;
    });
    return hay;
  }

  std::string delimitado(const xmlNode* d) {
    const xmlNode* pr = hijo(d, "dPr");
    const std::string beg = valor(pr, "begChr").value_or("(");
    const std::string end = valor(pr, "endChr").value_or(")");
    const std::string sep = valor(pr, "sepChr").value_or("|");
    std::vector<const xmlNode*> es_;
    for (const xmlNode* c = d->children; c != nullptr; c = c->next)
      if (es(c, "e")) es_.push_back(c);

    // A fraction without a bar between parentheses is a binomial coefficient.
    if (beg == "(" && end == ")" && es_.size() == 1) {
      const xmlNode* unico = unico_hijo(es_[0]);
      if (es(unico, "f") && valor(hijo(unico, "fPr"), "type").value_or("") == "noBar")
        return "\\binom{" + arg(unico, "num") + "}{" + arg(unico, "den") + "}";
    }

    std::string dentro;
    std::string separador;
    caracter(separador, primer_cp(sep), false);
    for (std::size_t k = 0; k < es_.size(); ++k) {
      if (k) juntar(dentro, separador);
      juntar(dentro, contenido(es_[k]));
    }
    if (alto(d)) return "\\left" + delimitador(beg) + dentro + "\\right" + delimitador(end);
    std::string out;
    if (!beg.empty()) caracter(out, primer_cp(beg), false);
    juntar(out, dentro);
    if (!end.empty()) caracter(out, primer_cp(end), false);
    return out;
  }

  std::string acentuado(const xmlNode* a) {
    const std::string chr = valor(hijo(a, "accPr"), "chr").value_or("\xCC\x82");  // U+0302
    const std::string e = arg(a, "e");
    std::string_view cmd = acento(primer_cp(chr));
    if (cmd.empty()) {
      std::string c;
      caracter(c, primer_cp(chr), false);
      return "\\overset{" + c + "}{" + e + "}";
    }
    if (!atomo(e) && cmd == "\\hat") cmd = "\\widehat";
    if (!atomo(e) && cmd == "\\tilde") cmd = "\\widetilde";
    return std::string(cmd) + "{" + e + "}";
  }

  std::string agrupador(const xmlNode* g) {
    const xmlNode* pr = hijo(g, "groupChrPr");
    const std::string chr = valor(pr, "chr").value_or("⏟");
    const bool arriba = valor(pr, "pos").value_or("bot") == "top";
    const std::string e = arg(g, "e");
    if (chr == "⏟") return "\\underbrace{" + e + "}";
    if (chr == "⏞") return "\\overbrace{" + e + "}";
    std::string c;
    caracter(c, primer_cp(chr), false);
    return (arriba ? "\\overset{" : "\\underset{") + c + "}{" + e + "}";
  }

  std::string funcion(const xmlNode* f) {
    const bool antes = nombre_funcion_;
    nombre_funcion_ = true;
    std::string nombre = arg(f, "fName");
    nombre_funcion_ = antes;
    juntar(nombre, arg(f, "e"));
    return nombre;
  }

  // lim, max, min... carry their limit as a script; anything else gets it
  // set above or below.
  std::string limite(const xmlNode* n, bool abajo) {
    std::string e = arg(n, "e");
    const std::string lim = indice(n, "lim");
    const bool operador = e.starts_with("\\lim") || e == "\\max" || e == "\\min" || e == "\\sup" ||
                          e == "\\inf" || e.starts_with("\\operatorname") || e.starts_with("\\underbrace") ||
                          e.starts_with("\\overbrace");
    if (operador) return e + (abajo ? "_{" : "^{") + lim + "}";
    return (abajo ? "\\underset{" : "\\overset{") + lim + "}{" + e + "}";
  }

  static std::string filas(std::string_view inicio, const std::vector<std::string>& lineas, std::string_view fin) {
    std::string out(inicio);
    for (std::size_t k = 0; k < lineas.size(); ++k) {
      if (k) out += "\\\\";
      out += lineas[k];
    }
    out += fin;
    return out;
  }

  std::string matriz(const xmlNode* m) {
    const bool antes = alineacion_;
    alineacion_ = false;
    std::vector<std::string> lineas;
    for (const xmlNode* mr = m->children; mr != nullptr; mr = mr->next) {
      if (!es(mr, "mr")) continue;
      std::string fila;
      bool primera = true;
      for (const xmlNode* e = mr->children; e != nullptr; e = e->next) {
        if (!es(e, "e")) continue;
        if (!primera) fila += '&';
        primera = false;
        fila += contenido(e);
      }
      lineas.push_back(std::move(fila));
    }
    alineacion_ = antes;
    return filas("\\begin{matrix}", lineas, "\\end{matrix}");
  }

  // Rows of an equation array; "&" in their text marks where they align.
  std::string arreglo(const xmlNode* a) {
    const bool antes = alineacion_;
    alineacion_ = true;
    std::vector<std::string> lineas;
    bool alineadas = false;
    for (const xmlNode* e = a->children; e != nullptr; e = e->next) {
      if (!es(e, "e")) continue;
      lineas.push_back(contenido(e));
      alineadas = alineadas || lineas.back().find('&') != std::string::npos;
    }
    alineacion_ = antes;
    if (alineadas) return filas("\\begin{aligned}", lineas, "\\end{aligned}");
    return filas("\\begin{gathered}", lineas, "\\end{gathered}");
  }

  bool reconocida_ = true;
  bool nombre_funcion_ = false;
  bool alineacion_ = false;
  int profundidad_ = 0;
};

}  // namespace

bool es_omml(const xmlNode* n, std::string_view local) { return es(n, local); }

Formula omml_a_latex(const xmlNode* n) { return Translator().formula(n); }

}  // namespace tolvane::converters::docx
