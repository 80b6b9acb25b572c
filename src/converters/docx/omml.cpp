// Office Math to LaTeX. Word keeps an equation as a tree of constructs
// (fractions, scripts, radicals, n-ary operators, delimiters...) whose
// leaves are runs of Unicode text; each construct maps to its LaTeX command
// and each letter or operator to the command LaTeX has for it.
//
// The LaTeX is written without spaces where none are needed: a display
// equation stands on a line of its own, and the cleaner drops lines made
// mostly of one-character words, which "a = b + c - d" would be.
#include "converters/docx/omml.hpp"
#include "converters/docx/omml_symbols.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "converters/docx/word_vocabulary.hpp"
#include "converters/docx/state.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = io::xml;

namespace {

using namespace omml_symbols;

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
char32_t first_cp(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = 0;
  return text::next_cp(s, i);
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
    // Words set upright ("for all", "otherwise") keep the spaces between
    // them; "x mod n" or "sin x" are math.
    if (scr == "roman" && sty == "p" && t.find(' ') != std::string_view::npos && holds_words(t))
      return "\\text{" + upright_text(t) + "}";
    std::string_view style = scr == "double-struck" ? "\\mathbb"
                             : scr == "script"      ? "\\mathcal"
                             : scr == "fraktur"     ? "\\mathfrak"
                             : scr == "sans-serif"  ? "\\mathsf"
                             : scr == "monospace"   ? "\\mathtt"
                             : sty == "p"           ? "\\mathrm"
                             : sty == "b"           ? "\\mathbf"
                             : sty == "bi"          ? "\\boldsymbol"
                                                    : "";
    std::string out;
    append_run_text(out, raw, {style, scr == "roman", in_function_name_, aligning_});
    return out;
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
    append_delimiter(out, beg);
    append(out, inner);
    append_delimiter(out, end);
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
    if (!is_atom(e)) cmd = wide_accent(cmd);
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
    // A lone accent character above or below a base is an accent
    // (LibreOffice's hat, dot, check...; a bar, an underline, a brace).
    if (const char32_t c = lone_character(child(n, "lim"))) {
      std::string_view cmd = below ? under_accent_command(c) : accent_command(c);
      if (!cmd.empty()) {
        const std::string e = arg(n, "e");
        if (!is_atom(e)) cmd = wide_accent(cmd);
        return std::string(cmd) + "{" + e + "}";
      }
    }
    const std::string e = arg(n, "e");
    const std::string lim = script(n, "lim");
    const bool is_operator = is_operator_base(child(n, "e"));
    if (is_operator) return e + (below ? "_{" : "^{") + lim + "}";
    return (below ? "\\underset{" : "\\overset{") + lim + "}{" + e + "}";
  }

  // Whether the base of a limit is an operator that carries its limit as a
  // script: a function name (lim, max, a named operator) or a brace.
  bool is_operator_base(const xmlNode* e) const {
    const xmlNode* only = only_child(e);
    if (is(only, "groupChr")) return true;
    if (is(only, "func")) return is_operator_base(child(only, "fName"));
    if (!is(only, "r")) return false;
    std::string t;
    for (const xmlNode* c = only->children; c != nullptr; c = c->next)
      if (is(c, "t") || is_word(c, "t")) t += xml::text(c);
    const std::string_view name = text::trim(t);
    return only_letters(name) && (is_known_function(name) || (in_function_name_ && name.size() > 1));
  }

  // The one visible character an argument holds as its only run; 0 when
  // it holds anything else.
  static char32_t lone_character(const xmlNode* arg) {
    const xmlNode* r = only_child(arg);
    if (!is(r, "r")) return 0;
    std::string t;
    for (const xmlNode* c = r->children; c != nullptr; c = c->next)
      if (is(c, "t") || is_word(c, "t")) t += xml::text(c);
    char32_t found = 0;
    std::size_t i = 0;
    while (i < t.size()) {
      const char32_t c = text::next_cp(t, i);
      if (text::is_space(c) || invisible(c)) continue;
      if (found != 0) return 0;
      found = c;
    }
    return found;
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
