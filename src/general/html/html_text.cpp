#include "general/html/html_text.hpp"

#include <libxml/HTMLparser.h>

#include <memory>
#include <string>

#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

bool named(const xmlNode* n, std::string_view name) {
  if (n->name == nullptr) return false;
  const std::string_view have(reinterpret_cast<const char*>(n->name));
  if (have.size() != name.size()) return false;
  for (std::size_t i = 0; i < have.size(); ++i)
    if ((have[i] | 0x20) != name[i]) return false;
  return true;
}

bool is_block(const xmlNode* n) {
  static constexpr std::string_view kBlocks[] = {
      "p",     "div",   "li",    "ul",  "ol",      "h1",      "h2",  "h3",     "h4",    "h5",
      "h6",    "table", "tr",    "pre", "section", "article", "dl",  "dt",     "dd",    "blockquote",
      "header", "footer", "figure", "hr", "address", "aside", "nav", "main", "figcaption", "form"};
  for (std::string_view b : kBlocks)
    if (named(n, b)) return true;
  return false;
}

// Collects text with two marks: "\n" for a line break and "\n\n" for the end
// of a block; white space inside the text is normalised afterwards.
void collect(const xmlNode* n, std::string& out) {
  for (const xmlNode* c = n; c != nullptr; c = c->next) {
    switch (c->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (c->content != nullptr) {
          // Line breaks in the source are plain white space in HTML.
          for (const char* p = reinterpret_cast<const char*>(c->content); *p != '\0'; ++p)
            out += (*p == '\n' || *p == '\r') ? ' ' : *p;
        }
        break;
      case XML_ELEMENT_NODE:
        if (named(c, "script") || named(c, "style") || named(c, "head") || named(c, "title"))
          break;
        if (named(c, "br")) {
          out += '\n';
          break;
        }
        if (is_block(c)) out += "\n\n";
        if (named(c, "td") || named(c, "th")) out += ' ';
        collect(c->children, out);
        if (is_block(c)) out += "\n\n";
        break;
      default:
        break;
    }
  }
}

// Lines trimmed and their inner white space collapsed; at most one empty
// line in a row; nothing at either end.
std::string tidy(std::string_view raw) {
  std::string out;
  std::size_t pending_breaks = 0;
  text::for_each_line(raw, [&](std::string_view line) {
    const auto words = text::split_whitespace(line);
    if (words.empty()) {
      ++pending_breaks;
      return;
    }
    if (!out.empty()) out += pending_breaks > 0 ? "\n\n" : "\n";
    pending_breaks = 0;
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (k) out += ' ';
      out += words[k];
    }
  });
  return out;
}

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

}  // namespace

std::string node_children_text(const xmlNode* n) {
  std::string raw;
  collect(n->children, raw);
  return tidy(raw);
}

std::string html_to_text(std::string_view html) {
  if (text::is_blank(html)) return {};
  if (html.size() > static_cast<std::size_t>(INT32_MAX)) return tidy(html);
  std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
      html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
      HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER));
  if (!doc) return tidy(html);
  std::string raw;
  collect(xmlDocGetRootElement(doc.get()), raw);
  return tidy(raw);
}

}  // namespace tolvane::general
