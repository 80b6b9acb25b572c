// Inline content: runs, hyperlinks, symbols, breaks, note references and
// pictures turned into pieces, and the pieces composed into Markdown with
// one emphasis span per stretch of text of the same look.
#include <algorithm>

#include "converters/docx/word_vocabulary.hpp"
#include "converters/docx/omml.hpp"
#include "converters/docx/state.hpp"
#include "converters/docx/text_boxes.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = io::xml;

namespace {

// A toggle property is on when present, unless its value says otherwise.
bool is_on(const xmlNode* rpr, std::string_view name) {
  const xmlNode* p = xml::child(rpr, W, name);
  if (p == nullptr) return false;
  auto val = xml::attr(p, W, "val");
  if (!val || val->empty()) return true;
  std::string v = text::to_lower(*val);
  return v != "0" && v != "false" && v != "off";
}

bool is_code_style(std::string_view name) {
  static const text::Regex kCode("code|c[oó]digo|html\\s*code", text::Regex::kIgnoreCase);
  return kCode.search(name).has_value();
}

void add_text(Pieces& out, std::string text, const RunStyle& style) {
  out.push_back(Piece{Piece::Kind::text, std::move(text), style});
}

void add_raw(Pieces& out, std::string text) {
  out.push_back(Piece{Piece::Kind::raw, std::move(text), {}});
}

void volcar(std::string& output, std::string& pending, const RunStyle& style, bool dollars = false) {
  if (pending.empty()) return;
  std::string_view all = pending;
  std::string_view core = text::trim(all);
  if (core.empty()) {
    output += pending;
    pending.clear();
    return;
  }
  std::size_t begin = static_cast<std::size_t>(core.data() - all.data());
  output.append(all.substr(0, begin));
  if (style.mono) {
    // A code span: nothing inside is escaped and no backtick may close it
    // early; bold and italic cannot be shown inside it.
    output += '`';
    for (char c : core)
      if (c != '`') output += c;
    output += '`';
  } else {
    std::string_view marker = style.bold && style.italic ? "***"
                              : style.bold                 ? "**"
                              : style.italic               ? "*"
                                                           : "";
    // Next to an equation a "$" of the text would open or close math.
    output += marker;
    const std::string escaped = markdown::escape_inline(core, markdown::kWord);
    output += dollars ? markdown::escape_dollars(escaped) : escaped;
    output += marker;
  }
  output.append(all.substr(begin + core.size()));
  pending.clear();
}

}  // namespace

std::string componer(const Pieces& trozos, bool paragraph) {
  const bool has_equations =
      std::any_of(trozos.begin(), trozos.end(), [](const Piece& t) { return t.kind == Piece::Kind::equation; });
  // A paragraph that holds nothing but equations sets them apart.
  const bool only_equations =
      has_equations && paragraph && std::all_of(trozos.begin(), trozos.end(), [](const Piece& t) {
        return t.kind == Piece::Kind::equation || (t.kind == Piece::Kind::text && text::is_blank(t.text));
      });
  std::string output;
  std::string pending;
  RunStyle current;
  for (const Piece& t : trozos) {
    if (t.kind == Piece::Kind::raw) {
      volcar(output, pending, current, has_equations);
      output += t.text;
      continue;
    }
    if (t.kind == Piece::Kind::equation) {
      // An equation ends the emphasis span before it and opens none.
      volcar(output, pending, current, has_equations);
      if (paragraph && (t.display || only_equations))
        output += "\n$$" + t.text + "$$\n";
      else
        output += "$" + t.text + "$";
      continue;
    }
    if (t.text.empty()) continue;
    if (!pending.empty() && !(t.style == current)) volcar(output, pending, current, has_equations);
    current = t.style;
    pending += t.text;
  }
  volcar(output, pending, current, has_equations);
  return output;
}

std::string simbolo(const xmlNode* sym) {
  std::string value = xml::attr(sym, W, "char").value_or("");
  std::string_view s = value;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  if (s.empty()) return "";
  std::uint32_t code = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return "";  // not a number: the symbol gives nothing
    if (code <= 0x10FFFF) code = code * 16 + static_cast<std::uint32_t>(d);
  }
  if ((negative && code != 0) || code > 0x10FFFF)
    throw SymbolError("un símbolo del .docx tiene un código que no es un carácter («" + value + "»)");
  if (code >= 0xF000 && code <= 0xF0FF) return "-";  // where symbol fonts keep their glyphs
  if (code >= 0xD800 && code <= 0xDFFF) return "";   // names no character
  // Controls that show nothing, and that the internal links' marks use.
  if (code >= 0x01 && code <= 0x05) return "";
  std::string out;
  text::append_utf8(out, code);
  return out;
}

RunStyle Conversor::estilo_run(const xmlNode* rpr) const {
  RunStyle e;
  if (rpr == nullptr) return e;
  e.bold = is_on(rpr, "b") || is_on(rpr, "bCs");
  e.italic = is_on(rpr, "i") || is_on(rpr, "iCs");
  if (const xmlNode* rs = xml::child(rpr, W, "rStyle"))
    if (const Style* found = style(rs)) e.mono = found->mono || is_code_style(found->nombre);
  if (const xmlNode* f = xml::child(rpr, W, "rFonts")) {
    if (auto ascii = xml::attr(f, W, "ascii")) {
      auto [it, inserted] = mono_fonts_.try_emplace(*ascii, false);
      if (inserted) it->second = is_mono_font(*ascii);
      if (it->second) e.mono = true;
    }
  }
  return e;
}

void Conversor::trozos(const xmlNode* nodo, Pieces& out) {
  // Fields that Word writes as runs (begin, instruction, separator, result,
  // end); a cross-reference's result becomes a link to its bookmark.
  struct OpenField {
    std::string instr;
    std::size_t result = std::string::npos;  // where its result's pieces begin
  };
  std::vector<OpenField> fields;
  for (const xmlNode* c = nodo->children; c != nullptr; c = c->next) {
    if (is_omml(c, "oMath") || is_omml(c, "oMathPara")) {
      equations(c, out);
      continue;
    }
    if (is_alternate_content(c)) {
      if (const xmlNode* branch = alternate_branch(c)) trozos(branch, out);
      continue;
    }
    if (c->type != XML_ELEMENT_NODE || xml::ns_uri(c) != W) continue;
    std::string_view n = xml::local_name(c);
    if (n == "r") {
      for (const xmlNode* k = c->children; k != nullptr; k = k->next) {
        if (xml::is(k, W, "fldChar")) {
          const std::string type = xml::attr(k, W, "fldCharType").value_or("");
          if (type == "begin") {
            fields.emplace_back();
          } else if (type == "separate" && !fields.empty()) {
            fields.back().result = out.size();
          } else if (type == "end" && !fields.empty()) {
            const OpenField f = std::move(fields.back());
            fields.pop_back();
            if (f.result != std::string::npos) link_field(f.instr, f.result, out);
          }
        } else if (xml::is(k, W, "instrText") && !fields.empty() && fields.back().result == std::string::npos) {
          fields.back().instr += xml::text(k);
        }
      }
      run(c, out);
    } else if (n == "hyperlink") {
      if (auto t = hipervinculo(c)) out.push_back(std::move(*t));
    } else if (n == "fldSimple") {
      const std::size_t result = out.size();
      trozos(c, out);
      link_field(xml::attr(c, W, "instr").value_or(""), result, out);
    } else if (n == "ins" || n == "smartTag" || n == "bdo" || n == "dir") {
      trozos(c, out);
    } else if (n == "sdt") {
      if (const xmlNode* content = xml::child(c, W, "sdtContent")) trozos(content, out);
    } else if (n == "bookmarkStart") {
      note_bookmark(c);
    }
    // w:del (deleted text of tracked changes) and everything else: nothing.
  }
}

void Conversor::run(const xmlNode* r, Pieces& out) {
  const RunStyle run_style = estilo_run(xml::child(r, W, "rPr"));
  for (const xmlNode* c = r->children; c != nullptr; c = c->next) run_child(c, run_style, out);
}

void Conversor::run_child(const xmlNode* c, const RunStyle& run_style, Pieces& out) {
  // Some writers put the equation inside a run: it takes none of the
  // run's emphasis, and a run that holds nothing else leaves no marker.
  if (is_omml(c, "oMath") || is_omml(c, "oMathPara")) return equations(c, out);
  if (is_alternate_content(c)) {
    // The same shape stored twice: one branch is read.
    if (const xmlNode* branch = alternate_branch(c))
      for (const xmlNode* k = branch->children; k != nullptr; k = k->next) run_child(k, run_style, out);
    return;
  }
  if (c->type != XML_ELEMENT_NODE || xml::ns_uri(c) != W) return;
  std::string_view n = xml::local_name(c);
  if (n == "t") {
    add_text(out, xml::text(c), run_style);
  } else if (n == "tab") {
    add_text(out, " ", run_style);
  } else if (n == "br" || n == "cr") {
    add_text(out, "\n", run_style);
  } else if (n == "noBreakHyphen") {
    add_text(out, "-", run_style);
  } else if (n == "sym") {
    add_text(out, simbolo(c), run_style);
  } else if (n == "drawing" || n == "pict" || n == "object") {
    if (auto md = imagen_de_dibujo(c)) add_raw(out, std::move(*md));
    for (const xmlNode* box : text_boxes(c)) boxes_.push_back(box);
  } else if (n == "footnoteReference" || n == "endnoteReference") {
    const auto& notes = n == "footnoteReference" ? footnotes_ : endnotes_;
    auto it = notes.find(xml::attr(c, W, "id").value_or(""));
    if (it != notes.end()) add_raw(out, " ^[" + it->second + "]");
  }
}

void Conversor::equations(const xmlNode* m, Pieces& out) {
  if (is_omml(m, "oMath")) return equation(m, false, out);
  for (const xmlNode* c = m->children; c != nullptr; c = c->next)
    if (is_omml(c, "oMath")) equation(c, true, out);
}

void Conversor::equation(const xmlNode* omath, bool display, Pieces& out) {
  Formula f = omml_to_latex(omath);
  if (auto w = equation_warning(f); !w.empty()) advertencias_.emplace_back(w);
  if (!f.latex.empty()) out.push_back(Piece{Piece::Kind::equation, std::move(f.latex), {}, display});
}

std::optional<Piece> Conversor::hipervinculo(const xmlNode* nodo) {
  Pieces inner;
  trozos(nodo, inner);
  std::string composed = componer(inner);
  std::string_view link_text = text::trim(composed);
  if (link_text.empty()) return std::nullopt;
  std::string target;
  if (auto it = rels_.find(xml::attr(nodo, R, "id").value_or("")); it != rels_.end())
    target = it->second.target;
  if (target.empty()) {
    // A link to a bookmark of this document (a table of contents, a
    // cross-reference): resolved once the whole body has been read.
    std::string anchor = xml::attr(nodo, W, "anchor").value_or("");
    if (!anchor.empty()) return Piece{Piece::Kind::raw, link_to_bookmark(anchor, link_text), {}};
  }
  Piece t{Piece::Kind::raw, std::string(link_text), {}};
  if (!target.empty()) t.text = "[" + t.text + "](" + target + ")";
  return t;
}

}  // namespace tolvane::converters::docx
