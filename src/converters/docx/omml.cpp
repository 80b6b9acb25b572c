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
constexpr int kMaxDepth = 60;

bool is_math(const xmlNode* n) {
  if (n == nullptr || n->type != XML_ELEMENT_NODE) return false;
  std::string_view ns = xml::ns_uri(n);
  return ns == kMath || ns == kMathStrict;
}

bool is_word(const xmlNode* n, std::string_view local) {
  if (n == nullptr || n->type != XML_ELEMENT_NODE || xml::local_name(n) != local) return false;
  std::string_view ns = xml::ns_uri(n);
  return ns == W || ns == kWordStrict;
}

bool is(const xmlNode* n, std::string_view local) { return is_math(n) && xml::local_name(n) == local; }

const xmlNode* child(const xmlNode* n, std::string_view local) {
  if (n == nullptr) return nullptr;
  for (const xmlNode* c = n->children; c != nullptr; c = c->next)
    if (is(c, local)) return c;
  return nullptr;
}

// The one construct an argument holds (its properties aside), or nullptr
// when it holds none or several.
const xmlNode* only_child(const xmlNode* e) {
  const xmlNode* only = nullptr;
  for (const xmlNode* c = e != nullptr ? e->children : nullptr; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || xml::local_name(c).ends_with("Pr")) continue;
    if (only != nullptr) return nullptr;
    only = c;
  }
  return only;
}

// The m:val of a property: nothing when the property is absent, "" when it
// is present without a value.
std::optional<std::string> prop_value(const xmlNode* props, std::string_view local) {
  const xmlNode* p = child(props, local);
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
bool is_on(const xmlNode* props, std::string_view local) {
  auto v = prop_value(props, local);
  return v && *v != "0" && *v != "off" && *v != "false";
}

// The letters of LaTeX command names: ASCII ones only, whatever Unicode
// calls a letter.
bool is_latex_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char32_t first_cp(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = 0;
  return text::next_cp(s, i);
}

// ---- Characters -----------------------------------------------------------

const std::unordered_map<char32_t, std::string_view>& commands() {
  static const std::unordered_map<char32_t, std::string_view> table = {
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
  return table;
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
  std::string_view style;  // "" for italic, which is how math shows letters anyway
};

std::optional<StyledLetter> math_letter(char32_t c) {
  if (c < 0x1D400 || c > 0x1D7FF) return std::nullopt;
  if (c <= 0x1D6A3) {
    static constexpr std::array<std::string_view, 13> kLatin = {
        "\\mathbf", "", "\\boldsymbol", "\\mathcal", "\\mathcal", "\\mathfrak", "\\mathbb",
        "\\mathfrak", "\\mathsf", "\\mathsf", "\\mathsf", "\\mathsf", "\\mathtt"};
    const std::uint32_t k = c - 0x1D400;
    const std::uint32_t letter = k % 52;
    return StyledLetter{letter < 26 ? U'A' + letter : U'a' + (letter - 26), kLatin[k / 52]};
  }
  if (c == 0x1D6A4) return StyledLetter{U'ı', ""};
  if (c == 0x1D6A5) return StyledLetter{U'ȷ', ""};
  if (c >= 0x1D6A8 && c <= 0x1D7C9) {
    static constexpr std::array<std::string_view, 5> kGreek = {"\\boldsymbol", "", "\\boldsymbol",
                                                               "\\boldsymbol", "\\boldsymbol"};
    static constexpr std::array<char32_t, 7> kFinal = {U'∂', U'ϵ', U'ϑ', U'ϰ', U'ϕ', U'ϱ', U'ϖ'};
    const std::uint32_t k = c - 0x1D6A8;
    const std::uint32_t i = k % 58;
    char32_t base = i < 25    ? (i == 17 ? U'Θ' : 0x391 + i)
                    : i == 25 ? U'∇'
                    : i < 51  ? 0x3B1 + (i - 26)
                              : kFinal[i - 51];
    return StyledLetter{base, kGreek[k / 58]};
  }
  if (c >= 0x1D7CE) {
    static constexpr std::array<std::string_view, 5> kDigits = {"\\mathbf", "\\mathbb", "\\mathsf",
                                                                "\\mathsf", "\\mathtt"};
    const std::uint32_t k = c - 0x1D7CE;
    return StyledLetter{U'0' + k % 10, kDigits[k / 10]};
  }
  return std::nullopt;
}

// No command this translator writes has a longer name ("\Longleftrightarrow"
// is the longest): a run of more letters than this at the end of the LaTeX
// is letters of the equation, not a command.
constexpr std::size_t kLongestCommand = 24;

// Appends a piece of LaTeX, with a space only where a command name would
// otherwise run into the letters after it ("\alpha x", not "\alphax").
// Looks back at most kLongestCommand letters, so that a run of N letters
// costs N steps, not N².
void append(std::string& out, std::string_view piece) {
  if (piece.empty()) return;
  if (is_latex_letter(piece.front()) && !out.empty() &&
      is_latex_letter(out.back())) {
    std::size_t k = out.size();
    const std::size_t stop = k > kLongestCommand + 1 ? k - kLongestCommand - 1 : 0;
    while (k > stop && is_latex_letter(out[k - 1])) --k;
    if (k > 0 && out[k - 1] == '\\') out += ' ';
  }
  out.append(piece);
}

// One character in math: its command, or itself.
void append_char(std::string& out, char32_t c, bool aligning) {
  if (invisible(c)) return;
  if (c == '&') {
    out += aligning ? "&" : "\\&";
    return;
  }
  if (auto letter = math_letter(c)) {
    std::string base;
    append_char(base, letter->base, false);
    if (letter->style.empty()) {
      append(out, base);
    } else {
      append(out, letter->style);
      out += '{' + base + '}';
    }
    return;
  }
  const auto& table = commands();
  if (auto it = table.find(c); it != table.end()) {
    append(out, it->second);
    return;
  }
  std::string s;
  text::append_utf8(s, c);
  append(out, s);
}

// The names LaTeX has an operator command for.
bool is_known_function(std::string_view name) {
  static constexpr std::array<std::string_view, 32> kNames = {
      "sin", "cos", "tan",  "cot", "sec", "csc",  "arcsin", "arccos", "arctan", "sinh", "cosh",
      "tanh", "coth", "log", "ln",  "lg",  "exp", "lim",    "max",    "min",    "sup",  "inf",
      "det", "dim",  "ker", "deg", "gcd", "arg",  "hom",    "Pr",     "liminf", "limsup"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool only_letters(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_latex_letter(c); });
}

// Whether the LaTeX is one atom that a script can follow without braces:
// one character, one command, or one command with a single group.
bool is_atom(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  text::next_cp(s, i);
  if (i == s.size() && s != "\\") return true;
  if (s[0] != '\\') return false;
  std::size_t k = 1;
  while (k < s.size() && is_latex_letter(s[k])) ++k;
  if (k == 1) return s.size() == 2;  // "\{", "\|"
  if (k == s.size()) return true;
  if (s[k] != '{' || s.back() != '}') return false;
  int level = 0;
  for (std::size_t j = k; j < s.size(); ++j) {
    if (s[j] == '\\') {
      ++j;
      continue;
    }
    if (s[j] == '{') ++level;
    if (s[j] == '}' && --level == 0 && j + 1 != s.size()) return false;
  }
  return true;
}

std::string grouped(const std::string& s) { return is_atom(s) ? s : "{" + s + "}"; }

// A delimiter character as \left and \right take it.
std::string delimiter(std::string_view c) {
  if (c.empty()) return ".";
  if (c == "(" || c == ")" || c == "[" || c == "]" || c == "|" || c == "/") return std::string(c);
  if (c == "{") return "\\{";
  if (c == "}") return "\\}";
  static const std::unordered_map<char32_t, std::string_view> table = {
      {U'⟨', "\\langle"}, {U'⟩', "\\rangle"}, {U'⌊', "\\lfloor"}, {U'⌋', "\\rfloor"},
      {U'⌈', "\\lceil"},  {U'⌉', "\\rceil"},  {U'‖', "\\|"},       {U'〈', "\\langle"},
      {U'〉', "\\rangle"}, {U'⟦', "[\\!["},    {U'⟧', "]\\!]"}};
  if (auto it = table.find(first_cp(c)); it != table.end()) return std::string(it->second);
  return ".";
}

std::string_view accent_command(char32_t c) {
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
  Formula translate(const xmlNode* n) {
    Formula f;
    f.latex = node(n);
    f.recognized = recognized_ && !too_deep_;
    f.too_deep = too_deep_;
    return f;
  }

 private:
  // The LaTeX of a container's content (m:e, m:num, m:sub, an m:oMath...).
  std::string content(const xmlNode* n) {
    std::string out;
    if (n == nullptr) return out;
    if (++depth_ > kMaxDepth) {
      too_deep_ = true;
      out = plain_text(n);
    } else {
      for (const xmlNode* c = n->children; c != nullptr; c = c->next) append(out, node(c));
    }
    --depth_;
    return out;
  }

  std::string arg(const xmlNode* n, std::string_view local) { return content(child(n, local)); }

  // A script or a limit: ordinary math, even under a function name
  // ("log" with the base b, "lim" with n→∞).
  std::string script(const xmlNode* n, std::string_view local) {
    const bool saved = in_function_name_;
    in_function_name_ = false;
    std::string out = arg(n, local);
    in_function_name_ = saved;
    return out;
  }

  // The base of a script. A delimited group needs no braces: "(x+y)^{2}"
  // reads as Word shows it.
  std::string base(const xmlNode* n) {
    const xmlNode* e = child(n, "e");
    std::string s = content(e);
    return is(only_child(e), "d") ? s : grouped(s);
  }

  // The plain text of the runs below n, characters mapped as in any run,
  // and text left bare by tags taken out of a part nested too deep.
  std::string plain_text(const xmlNode* n) {
    std::string out;
    bare_text(n, out);
    walk_elements(n, [&](const xmlNode* c) {
      if ((is(c, "t") || is_word(c, "t")) && !is_deleted(c, n)) math_text(out, xml::text(c));
      else if (is_math(c) && !is_deleted(c, n)) bare_text(c, out);
      return false;
    });
    return out;
  }

  // The text standing directly in a math element (not in an m:t): only a
  // part flattened for its depth has any.
  void bare_text(const xmlNode* n, std::string& out) {
    if (!is_math(n) || is(n, "t")) return;
    for (const xmlNode* c = n->children; c != nullptr; c = c->next)
      if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
        math_text(out, reinterpret_cast<const char*>(c->content));
  }

  // Whether the element stands inside deleted text of tracked changes.
  static bool is_deleted(const xmlNode* c, const xmlNode* stop) {
    for (const xmlNode* p = c->parent; p != nullptr && p != stop; p = p->parent)
      if (is_word(p, "del")) return true;
    return false;
  }

  // Characters of math text; white space goes, as LaTeX math ignores it.
  void math_text(std::string& out, std::string_view t) {
    std::size_t i = 0;
    while (i < t.size()) {
      char32_t c = text::next_cp(t, i);
      if (!text::is_space(c)) append_char(out, c, aligning_);
    }
  }

  std::string node(const xmlNode* n) {
    if (n->type == XML_TEXT_NODE && is_math(n->parent) && !is(n->parent, "t")) {
      std::string out;
      math_text(out, reinterpret_cast<const char*>(n->content));
      if (!out.empty()) too_deep_ = true;  // bare text: the part was flattened
      return out;
    }
    if (n->type != XML_ELEMENT_NODE) return "";
    if (!is_math(n)) return word_markup(n);
    const std::string_view l = xml::local_name(n);
    if (l.ends_with("Pr")) return "";  // properties: read by the construct that owns them
    if (l == "r") return run(n);
    if (l == "f") return fraction(n);
    if (l == "sSub") return base(n) + "_{" + script(n, "sub") + "}";
    if (l == "sSup") return base(n) + "^{" + script(n, "sup") + "}";
    if (l == "sSubSup")
      return base(n) + "_{" + script(n, "sub") + "}^{" + script(n, "sup") + "}";
    if (l == "sPre") {
      std::string out = "{}_{" + arg(n, "sub") + "}^{" + arg(n, "sup") + "}";
      append(out, arg(n, "e"));
      return out;
    }
    if (l == "rad") {
      std::string degree = is_on(child(n, "radPr"), "degHide") ? "" : arg(n, "deg");
      return (degree.empty() ? "\\sqrt{" : "\\sqrt[" + degree + "]{") + arg(n, "e") + "}";
    }
    if (l == "nary") return nary(n);
    if (l == "d") return delimited(n);
    if (l == "acc") return accented(n);
    if (l == "bar") {
      const bool above = prop_value(child(n, "barPr"), "pos").value_or("bot") == "top";
      return (above ? "\\overline{" : "\\underline{") + arg(n, "e") + "}";
    }
    if (l == "groupChr") return group_char(n);
    if (l == "borderBox") return "\\boxed{" + arg(n, "e") + "}";
    if (l == "box") return arg(n, "e");
    if (l == "phant") {
      const xmlNode* pr = child(n, "phantPr");
      const auto show = prop_value(pr, "show");
      if (show && (*show == "0" || *show == "off" || *show == "false")) return "\\phantom{" + arg(n, "e") + "}";
      return arg(n, "e");
    }
    if (l == "func") return function_call(n);
    if (l == "limLow" || l == "limUpp") return limit(n, l == "limLow");
    if (l == "m") return matrix(n);
    if (l == "eqArr") return equation_array(n);
    if (l == "oMathPara") {
      std::vector<std::string> lines;
      for (const xmlNode* c = n->children; c != nullptr; c = c->next)
        if (is(c, "oMath")) lines.push_back(content(c));
      if (lines.size() == 1) return lines[0];
      return rows("\\begin{gathered}", lines, "\\end{gathered}");
    }
    if (l == "oMath" || l == "e" || l == "num" || l == "den" || l == "sub" || l == "sup" || l == "deg" ||
        l == "lim" || l == "fName" || l == "mr")
      return content(n);
    recognized_ = false;
    return plain_text(n);
  }

  // Word markup inside an equation: tracked changes, bookmarks, and now and
  // then an ordinary run of text.
  std::string word_markup(const xmlNode* n) {
    const std::string_view l = xml::local_name(n);
    if (is_word(n, "del") || is_word(n, "moveFrom")) return "";
    if (is_word(n, "ins") || is_word(n, "moveTo") || is_word(n, "smartTag") || is_word(n, "customXml") ||
        is_word(n, "hyperlink") || is_word(n, "sdtContent") || is_word(n, "sdt"))
      return content(n);
    if (is_word(n, "r")) {
      std::string t;
      for (const xmlNode* c = n->children; c != nullptr; c = c->next)
        if (is_word(c, "t")) t += xml::text(c);
      return t.empty() ? "" : "\\text{" + upright_text(t) + "}";
    }
    if (l.starts_with("bookmark") || l.starts_with("perm") || l.starts_with("comment") || l == "proofErr" ||
        l.ends_with("RangeStart") || l.ends_with("RangeEnd") || l == "rPr")
      return "";
    recognized_ = false;
    return plain_text(n);
  }

  // Text set upright as words (\text{...}): only what would end the group
  // or start a command is escaped.
  static std::string upright_text(std::string_view t) {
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
    std::string raw;
    for (const xmlNode* c = r->children; c != nullptr; c = c->next)
      if (is(c, "t") || is_word(c, "t")) raw += xml::text(c);
    if (raw.empty()) return "";
    const xmlNode* pr = child(r, "rPr");
    if (is_on(pr, "nor")) return "\\text{" + upright_text(raw) + "}";

    const std::string_view t = text::trim(raw);
    const std::string sty = prop_value(pr, "sty").value_or(in_function_name_ ? "p" : "i");
    const std::string scr = prop_value(pr, "scr").value_or("roman");
    // Words set upright ("for all", "otherwise") keep the spaces between them.
    if (scr == "roman" && sty == "p" && t.find(' ') != std::string_view::npos) return "\\text{" + upright_text(t) + "}";
    if (scr == "roman" && (sty == "p" || in_function_name_) && only_letters(t)) {
      // Function names: the command LaTeX has, else an upright operator.
      if (is_known_function(t)) return "\\" + std::string(t);
      if (in_function_name_ && t.size() > 1) return "\\operatorname{" + std::string(t) + "}";
    }
    std::string inner;
    math_text(inner, raw);
    if (inner.empty()) return "";
    std::string_view style = scr == "double-struck" ? "\\mathbb"
                             : scr == "script"      ? "\\mathcal"
                             : scr == "fraktur"     ? "\\mathfrak"
                             : scr == "sans-serif"  ? "\\mathsf"
                             : scr == "monospace"   ? "\\mathtt"
                             : sty == "p"           ? "\\mathrm"
                             : sty == "b"           ? "\\mathbf"
                             : sty == "bi"          ? "\\boldsymbol"
                                                    : "";
    // Operators and figures keep their look and spacing without a style.
    const bool has_letters = std::any_of(t.begin(), t.end(), [](char c) {
      return is_latex_letter(c) || (static_cast<unsigned char>(c) & 0x80);
    });
    if (style.empty() || !has_letters) return inner;
    if (style == "\\mathbf" && inner.find('\\') != std::string::npos) style = "\\boldsymbol";
    return std::string(style) + "{" + inner + "}";
  }

  std::string fraction(const xmlNode* f) {
    const std::string type = prop_value(child(f, "fPr"), "type").value_or("bar");
    const std::string num = arg(f, "num");
    const std::string den = arg(f, "den");
    if (type == "lin") return grouped(num) + "/" + grouped(den);
    if (type == "skw") return "{}^{" + num + "}/{}_{" + den + "}";
    if (type == "noBar") return "\\genfrac{}{}{0pt}{}{" + num + "}{" + den + "}";
    return "\\frac{" + num + "}{" + den + "}";
  }

  std::string nary(const xmlNode* n) {
    const xmlNode* pr = child(n, "naryPr");
    std::string chr = prop_value(pr, "chr").value_or("∫");
    std::string op;
    if (chr.empty()) {
      op = "\\int";
    } else {
      append_char(op, first_cp(chr), false);
      if (op.empty() || op[0] != '\\') op = "\\mathop{" + op + "}";
    }
    const bool integral = op.find("int") != std::string::npos;
    const std::string placement = prop_value(pr, "limLoc").value_or(integral ? "subSup" : "undOvr");
    if (integral && placement == "undOvr") op += "\\limits";
    const std::string sub = is_on(pr, "subHide") ? "" : arg(n, "sub");
    const std::string sup = is_on(pr, "supHide") ? "" : arg(n, "sup");
    if (!sub.empty()) op += "_{" + sub + "}";
    if (!sup.empty()) op += "^{" + sup + "}";
    append(op, arg(n, "e"));
    return op;
  }

  // Whether the construct holds something taller than a line of text, for
  // which the delimiters must grow.
  static bool is_tall(const xmlNode* n) {
    bool found = false;
    walk_elements(n, [&](const xmlNode* c) {
      if (!is_math(c)) return false;
      std::string_view l = xml::local_name(c);
      found = l == "nary" || l == "m" || l == "eqArr" || l == "limLow" || l == "limUpp" ||
              (l == "f" && prop_value(child(c, "fPr"), "type").value_or("bar") != "lin");
      return found;
    });
    return found;
  }

  std::string delimited(const xmlNode* d) {
    const xmlNode* pr = child(d, "dPr");
    const std::string beg = prop_value(pr, "begChr").value_or("(");
    const std::string end = prop_value(pr, "endChr").value_or(")");
    const std::string sep = prop_value(pr, "sepChr").value_or("|");
    std::vector<const xmlNode*> elems;
    for (const xmlNode* c = d->children; c != nullptr; c = c->next)
      if (is(c, "e")) elems.push_back(c);

    // A fraction without a bar between parentheses is a binomial coefficient.
    if (beg == "(" && end == ")" && elems.size() == 1) {
      const xmlNode* only = only_child(elems[0]);
      if (is(only, "f") && prop_value(child(only, "fPr"), "type").value_or("") == "noBar")
        return "\\binom{" + arg(only, "num") + "}{" + arg(only, "den") + "}";
    }

    std::string inner;
    std::string separator;
    append_char(separator, first_cp(sep), false);
    for (std::size_t k = 0; k < elems.size(); ++k) {
      if (k) append(inner, separator);
      append(inner, content(elems[k]));
    }
    if (is_tall(d)) return "\\left" + delimiter(beg) + inner + "\\right" + delimiter(end);
    std::string out;
    if (!beg.empty()) append_char(out, first_cp(beg), false);
    append(out, inner);
    if (!end.empty()) append_char(out, first_cp(end), false);
    return out;
  }

  std::string accented(const xmlNode* a) {
    const std::string chr = prop_value(child(a, "accPr"), "chr").value_or("\xCC\x82");  // U+0302
    const std::string e = arg(a, "e");
    std::string_view cmd = accent_command(first_cp(chr));
    if (cmd.empty()) {
      std::string c;
      append_char(c, first_cp(chr), false);
      return "\\overset{" + c + "}{" + e + "}";
    }
    if (!is_atom(e) && cmd == "\\hat") cmd = "\\widehat";
    if (!is_atom(e) && cmd == "\\tilde") cmd = "\\widetilde";
    return std::string(cmd) + "{" + e + "}";
  }

  std::string group_char(const xmlNode* g) {
    const xmlNode* pr = child(g, "groupChrPr");
    const std::string chr = prop_value(pr, "chr").value_or("⏟");
    const bool above = prop_value(pr, "pos").value_or("bot") == "top";
    const std::string e = arg(g, "e");
    if (chr == "⏟") return "\\underbrace{" + e + "}";
    if (chr == "⏞") return "\\overbrace{" + e + "}";
    std::string c;
    append_char(c, first_cp(chr), false);
    return (above ? "\\overset{" : "\\underset{") + c + "}{" + e + "}";
  }

  std::string function_call(const xmlNode* f) {
    const bool saved = in_function_name_;
    in_function_name_ = true;
    std::string name = arg(f, "fName");
    in_function_name_ = saved;
    append(name, arg(f, "e"));
    return name;
  }

  // lim, max, min... carry their limit as a script; anything else gets it
  // set above or below.
  std::string limit(const xmlNode* n, bool below) {
    std::string e = arg(n, "e");
    const std::string lim = script(n, "lim");
    const bool is_operator = e.starts_with("\\lim") || e == "\\max" || e == "\\min" || e == "\\sup" ||
                             e == "\\inf" || e.starts_with("\\operatorname") || e.starts_with("\\underbrace") ||
                             e.starts_with("\\overbrace");
    if (is_operator) return e + (below ? "_{" : "^{") + lim + "}";
    return (below ? "\\underset{" : "\\overset{") + lim + "}{" + e + "}";
  }

  static std::string rows(std::string_view begin, const std::vector<std::string>& lines, std::string_view close) {
    std::string out(begin);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k) out += "\\\\";
      out += lines[k];
    }
    out += close;
    return out;
  }

  std::string matrix(const xmlNode* m) {
    const bool saved = aligning_;
    aligning_ = false;
    std::vector<std::string> lines;
    for (const xmlNode* mr = m->children; mr != nullptr; mr = mr->next) {
      if (!is(mr, "mr")) continue;
      std::string row;
      bool first = true;
      for (const xmlNode* e = mr->children; e != nullptr; e = e->next) {
        if (!is(e, "e")) continue;
        if (!first) row += '&';
        first = false;
        row += content(e);
      }
      lines.push_back(std::move(row));
    }
    aligning_ = saved;
    return rows("\\begin{matrix}", lines, "\\end{matrix}");
  }

  // Rows of an equation array; "&" in their text marks where they align.
  std::string equation_array(const xmlNode* a) {
    const bool saved = aligning_;
    aligning_ = true;
    std::vector<std::string> lines;
    bool aligned = false;
    for (const xmlNode* e = a->children; e != nullptr; e = e->next) {
      if (!is(e, "e")) continue;
      lines.push_back(content(e));
      aligned = aligned || lines.back().find('&') != std::string::npos;
    }
    aligning_ = saved;
    if (aligned) return rows("\\begin{aligned}", lines, "\\end{aligned}");
    return rows("\\begin{gathered}", lines, "\\end{gathered}");
  }

  bool recognized_ = true;
  bool too_deep_ = false;
  bool in_function_name_ = false;
  bool aligning_ = false;
  int depth_ = 0;
};

}  // namespace

bool is_omml(const xmlNode* n, std::string_view local) { return is(n, local); }

Formula omml_to_latex(const xmlNode* n) { return Translator().translate(n); }

std::string_view equation_warning(const Formula& f) {
  if (f.too_deep) return kDeepEquationWarning;
  return f.recognized ? std::string_view() : kEquationWarning;
}

}  // namespace tolvane::converters::docx
