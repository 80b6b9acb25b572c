// PowerPoint's text bodies written as Markdown (see pptx_text.hpp).
#include "general/readers/pptx_text.hpp"

#include <algorithm>
#include <cstdlib>

#include "converters/docx/omml.hpp"
#include "general/readers/pieces.hpp"
#include "text/unicode.hpp"

namespace tolvane::general::pptx {

long long ll_attr(const xmlNode* n, std::string_view name, long long fallback) {
  if (n == nullptr) return fallback;
  const auto v = ooxml::plain_attr(n, name);
  if (!v) return fallback;
  char* end = nullptr;
  const long long x = std::strtoll(v->c_str(), &end, 10);
  return end == v->c_str() ? fallback : x;
}

namespace {

// What a paragraph's properties say about its bullet, if anything.
std::optional<Bullet> bullet_of(const xmlNode* ppr) {
  if (ppr == nullptr) return std::nullopt;
  if (ooxml::child(ppr, kA, "buNone") != nullptr) return Bullet{Bullet::kNone};
  if (const xmlNode* n = ooxml::child(ppr, kA, "buAutoNum"))
    return Bullet{Bullet::kNumber, std::clamp(ll_attr(n, "startAt", 1), 1LL, kMaxNumber)};
  if (ooxml::child(ppr, kA, "buChar") != nullptr || ooxml::child(ppr, kA, "buBlip") != nullptr)
    return Bullet{Bullet::kSymbol};
  return std::nullopt;
}

}  // namespace

void overlay(Levels& levels, const xmlNode* style) {
  if (style == nullptr) return;
  for (std::size_t k = 0; k < kLevels; ++k) {
    const std::string name = "lvl" + std::to_string(k + 1) + "pPr";
    if (auto b = bullet_of(ooxml::child(style, kA, name))) levels[k] = b;
  }
}

namespace {

// Where PowerPoint keeps the equations of a text (a14:m).
constexpr std::string_view kOfficeMath2010 = "http://schemas.microsoft.com/office/drawing/2010/main";

// The equations of an a14:m as LaTeX math: one set apart on a line of its
// own, inline otherwise.
std::string slide_equations(const xmlNode* m) {
  std::string out;
  for (const xmlNode* c = m->children; c != nullptr; c = c->next) {
    if (converters::docx::is_omml(c, "oMath")) {
      if (auto f = converters::docx::omml_to_latex(c); !f.latex.empty()) out += "$" + f.latex + "$";
    } else if (converters::docx::is_omml(c, "oMathPara")) {
      for (const xmlNode* e = c->children; e != nullptr; e = e->next)
        if (converters::docx::is_omml(e, "oMath"))
          if (auto f = converters::docx::omml_to_latex(e); !f.latex.empty()) out += "\n$$" + f.latex + "$$\n";
    }
  }
  return out;
}

// A paragraph's text as Markdown: runs escaped, hyperlinks to the outside
// as links, line breaks kept as line feeds.
std::string inline_text(const xmlNode* p, const ooxml::Relationships& rels) {
  std::string out, pending, link;
  // Next to an equation a "$" of the text would open or close math.
  bool math = false;
  for (const xmlNode* n = p->children; n != nullptr && !math; n = n->next)
    math = io::xml::is(n, kOfficeMath2010, "m");
  const auto escaped = [&](std::string_view t) {
    const std::string text = markdown::escape_inline(t, markdown::kProse);
    return math ? markdown::escape_dollars(text) : text;
  };
  auto flush = [&] {
    if (link.empty()) {
      out += escaped(pending);
    } else if (const std::string label = one_line(escaped(pending)); !label.empty()) {
      out += "[" + label + "](" + link + ")";
    } else {
      out += pending;
    }
    pending.clear();
  };
  for (const xmlNode* n = p->children; n != nullptr; n = n->next) {
    if (ooxml::is(n, kA, "br")) {
      flush();
      link.clear();
      out += '\n';
      continue;
    }
    if (io::xml::is(n, kOfficeMath2010, "m")) {
      // An equation of PowerPoint's equation editor: Office Math, as in Word.
      flush();
      link.clear();
      out += slide_equations(n);
      continue;
    }
    if (!ooxml::is(n, kA, "r") && !ooxml::is(n, kA, "fld")) continue;
    std::string target;
    if (const xmlNode* click = ooxml::child(ooxml::child(n, kA, "rPr"), kA, "hlinkClick")) {
      if (const auto id = ooxml::attr(click, kR, "id")) {
        const auto it = rels.find(*id);
        if (it != rels.end() && it->second.external && it->second.target.find_first_of(" \n()<>") == std::string::npos)
          target = it->second.target;
      }
    }
    if (target != link) {
      flush();
      link = target;
    }
    if (const xmlNode* t = ooxml::child(n, kA, "t")) {
      std::string s = io::xml::text(t);
      // A vertical tab is how PowerPoint keeps a soft line break in text.
      std::replace(s.begin(), s.end(), '\v', '\n');
      pending += s;
    }
  }
  flush();
  return out;
}

std::vector<std::string> trimmed_lines(std::string_view s) {
  std::vector<std::string> lines;
  text::for_each_line(s, [&](std::string_view line) {
    line = text::trim(line);
    if (!line.empty()) lines.emplace_back(line);
  });
  return lines;
}

}  // namespace

std::string text_body(const xmlNode* body, Levels levels, const ooxml::Relationships& rels) {
  if (body == nullptr) return {};
  overlay(levels, ooxml::child(body, kA, "lstStyle"));
  ListWriter lists;
  std::string out;
  bool last_item = false;
  for (const xmlNode* p = body->children; p != nullptr; p = p->next) {
    if (!ooxml::is(p, kA, "p")) continue;
    // Every line protected, list items' too: "- # x" would be a heading
    // inside the item.
    std::vector<std::string> lines = trimmed_lines(inline_text(p, rels));
    if (lines.empty()) continue;
    for (std::string& line : lines) line = markdown::protect_line_starts(line, markdown::kProse);
    const xmlNode* ppr = ooxml::child(p, kA, "pPr");
    const std::size_t level =
        static_cast<std::size_t>(std::clamp<long long>(ll_attr(ppr, "lvl", 0), 0, kLevels - 1));
    Bullet bullet = levels[level].value_or(Bullet{});
    if (auto own = bullet_of(ppr)) bullet = *own;
    if (bullet.kind != Bullet::kNone) {
      if (!out.empty()) out += last_item ? "\n" : "\n\n";
      out += lists.item(level, bullet, lines);
      last_item = true;
    } else {
      lists.end();
      if (!out.empty()) out += "\n\n";
      std::string joined;
      for (const std::string& line : lines) {
        if (!joined.empty()) joined += '\n';
        joined += line;
      }
      out += joined;
      last_item = false;
    }
  }
  return out;
}

std::string body_lines(const xmlNode* body, const ooxml::Relationships& rels) {
  std::string out;
  if (body == nullptr) return out;
  for (const xmlNode* p = body->children; p != nullptr; p = p->next) {
    if (!ooxml::is(p, kA, "p")) continue;
    for (const std::string& line : trimmed_lines(inline_text(p, rels))) {
      if (!out.empty()) out += '\n';
      out += line;
    }
  }
  return out;
}

}  // namespace tolvane::general::pptx
