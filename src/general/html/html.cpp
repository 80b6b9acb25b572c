// HTML to Markdown. gumbo builds the tree as a browser would (it mends
// unclosed and misnested tags); the tree is then walked with an explicit
// stack, never by recursion, so no document can exhaust the thread's stack.
// Each element that has to shape its content (a link, a list item, a table
// cell) collects it in a buffer of its own and hands the finished Markdown
// to the buffer around it.
#include "general/html/html.hpp"

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "general/html/html_escape.hpp"
#include "general/html/html_nesting.hpp"
#include "general/html/out.hpp"
#include "general/html/html_tables.hpp"
#include "general/html/tags.hpp"
#include "general/readers/pieces.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

using namespace html;

namespace {

// Every line of md after the first indented by `indent` spaces (empty lines
// stay empty), the first prefixed by `first`.
std::string prefix_lines(std::string_view md, std::string_view first, std::string_view rest,
                         std::string_view rest_if_empty) {
  std::string out;
  out.reserve(md.size() + first.size() + 16);
  bool is_first = true;
  std::size_t i = 0;
  while (i <= md.size()) {
    const std::size_t eol = std::min(md.find('\n', i), md.size());
    const std::string_view line = md.substr(i, eol - i);
    if (is_first)
      out += first;
    else
      out += line.empty() ? rest_if_empty : rest;
    out += line;
    is_first = false;
    if (eol == md.size()) break;
    out += '\n';
    i = eol + 1;
  }
  return out;
}

const char* attribute(const GumboNode* n, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
  return a == nullptr ? nullptr : a->value;
}

const GumboVector& children_of(const GumboNode* n) {
  return n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
}

// The text below n as it stands (line breaks for <br>), for code.
std::string raw_text(const GumboNode* root) {
  std::string out;
  struct Step {
    const GumboNode* node;
    unsigned next;
  };
  std::vector<Step> stack{{root, 0}};
  while (!stack.empty()) {
    Step& top = stack.back();
    const GumboVector& kids = children_of(top.node);
    if (top.next >= kids.length) {
      stack.pop_back();
      continue;
    }
    const auto* c = static_cast<const GumboNode*>(kids.data[top.next++]);
    switch (c->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        out += c->v.text.text;
        break;
      case GUMBO_NODE_ELEMENT:
        if (c->v.element.tag == GUMBO_TAG_BR)
          out += '\n';
        else if (c->v.element.tag != GUMBO_TAG_SCRIPT && c->v.element.tag != GUMBO_TAG_STYLE)
          stack.push_back({c, 0});
        break;
      default:
        break;
    }
  }
  return out;
}

// The language of a code block from a "language-…" class on the element.
std::string code_language(const GumboNode* n) {
  const char* cls = attribute(n, "class");
  if (cls == nullptr) return {};
  for (std::string_view word : text::split_whitespace(cls)) {
    if (word.size() > 9 && word.substr(0, 9) == "language-") {
      std::string lang(word.substr(9));
      // A fence's info string ends at a backtick.
      lang.erase(std::remove(lang.begin(), lang.end(), '`'), lang.end());
      return lang;
    }
  }
  return {};
}

enum class Kind {
  kInline,     // spans, fonts: content goes on as it is
  kBlock,      // paragraphs: an empty line before and after
  kLine,       // divisions: a line of their own
  kSkip,       // scripts, styles, the head: nothing
  kHeading,
  kEmphasis,   // em, strong, del: content between markers
  kLink,
  kQuote,
  kList,
  kItem,
  kTerm,
  kDefinition,
  kTable,
  kRow,
  kCell,
  kCaption,
  kQuoted,     // <q>
};

struct List {
  bool ordered = false;
  long next = 1;
};

class Converter {
 public:
  explicit Converter(const HtmlOptions& options) : options_(options) {}

  std::string run(const GumboNode* root) {
    outs_.emplace_back(true);
    frames_.push_back({root, 0, Kind::kBlock, false, {}});
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      const GumboVector& kids = children_of(f.node);
      if (f.next >= kids.length) {
        leave();
        continue;
      }
      visit(static_cast<const GumboNode*>(kids.data[f.next++]));
    }
    return outs_.back().finish().md;
  }

 private:
  struct Frame {
    const GumboNode* node;
    unsigned next;
    Kind kind;
    bool owns;        // has a buffer of its own on outs_
    std::string mark; // emphasis marker, heading level
  };

  // Quotes, list items and definitions nested deeper than this are written without
  // their own prefixes: every level repeats its prefix on every line
  // inside, and absurd nesting must not multiply a page's size.
  static constexpr int kMaxPrefixed = 32;

  Out& out() { return outs_.back(); }

  void visit(const GumboNode* n) {
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
        // A drawing's labels are not the page's text.
        if (n->parent != nullptr && n->parent->type == GUMBO_NODE_ELEMENT &&
            n->parent->v.element.tag_namespace == GUMBO_NAMESPACE_SVG)
          return;
        out().text(n->v.text.text, link_depth_ > 0);
        return;
      case GUMBO_NODE_WHITESPACE:
        out().space();
        return;
      case GUMBO_NODE_ELEMENT:
        enter(n);
        return;
      default:  // comments, templates
        return;
    }
  }

  void push(const GumboNode* n, Kind kind, bool owns, bool line_start, std::string mark = {}) {
    if (owns) outs_.emplace_back(line_start);
    // What is left out is never entered.
    frames_.push_back({n, kind == Kind::kSkip ? children_of(n).length : 0, kind, owns, std::move(mark)});
  }
  // An element whose content is handled already: visited, never entered.
  void done(const GumboNode* n) { frames_.push_back({n, children_of(n).length, Kind::kInline, false, {}}); }

  void enter(const GumboNode* n) {
    if (n->v.element.tag_namespace == GUMBO_NAMESPACE_SVG) return enter_drawing(n);
    switch (tag_category(n->v.element.tag)) {
      case TagCategory::kInline: return push(n, Kind::kInline, false, false);
      case TagCategory::kIgnored: return push(n, Kind::kSkip, false, false);
      case TagCategory::kHeading: return enter_heading(n);
      case TagCategory::kEmphasis: return enter_emphasis(n, "*", em_depth_);
      case TagCategory::kStrong: return enter_emphasis(n, "**", strong_depth_);
      case TagCategory::kStrike: return enter_emphasis(n, "~~", del_depth_);
      case TagCategory::kCode: return enter_code(n);
      case TagCategory::kPre: return enter_pre(n);
      case TagCategory::kLineBreak: return enter_line_break(n);
      case TagCategory::kWordBreak: return done(n);
      case TagCategory::kRule: return enter_rule(n);
      case TagCategory::kImage: return enter_image(n);
      case TagCategory::kLink: return enter_link(n);
      case TagCategory::kInlineQuote: return enter_inline_quote(n);
      case TagCategory::kBlockQuote: return enter_block_quote(n);
      case TagCategory::kList: return enter_list(n);
      case TagCategory::kListItem: return enter_list_item(n);
      case TagCategory::kTerm: return enter_term(n);
      case TagCategory::kDefinition: return enter_definition(n);
      case TagCategory::kTable: return enter_table(n);
      case TagCategory::kRow: return enter_row(n);
      case TagCategory::kCell: return enter_cell(n);
      case TagCategory::kCaption: return enter_caption(n);
      case TagCategory::kBox: return enter_box(n);
      case TagCategory::kBlock: return enter_block(n);
    }
  }

  void enter_drawing(const GumboNode* n) {
    // Drawings are left out, but a picture placed in one (an e-book's
    // cover, typically) is a picture.
    if (n->v.element.tag == GUMBO_TAG_IMAGE) image(n, "href");
    push(n, Kind::kInline, false, false);
  }

  void enter_pre(const GumboNode* n) {
    pre(n);
    done(n);
  }

  void enter_heading(const GumboNode* n) {
    const auto level = static_cast<std::size_t>(n->v.element.tag - GUMBO_TAG_H1 + 1);
    push(n, Kind::kHeading, true, false, std::string(level, '#'));
  }

  void enter_code(const GumboNode* n) {
    out().markdown(inline_code(raw_text(n)));
    done(n);
  }

  void enter_line_break(const GumboNode* n) {
    out().line_break();
    done(n);
  }

  void enter_rule(const GumboNode* n) {
    out().block("---");
    done(n);
  }

  void enter_image(const GumboNode* n) {
    image(n);
    done(n);
  }

  void enter_link(const GumboNode* n) {
    if (attribute(n, "href") == nullptr) return push(n, Kind::kInline, false, false);
    ++link_depth_;
    push(n, Kind::kLink, true, false);
  }

  void enter_inline_quote(const GumboNode* n) {
    out().markdown("\"");
    push(n, Kind::kQuoted, false, false);
  }

  void enter_block_quote(const GumboNode* n) {
    out().block_break();
    if (prefixed_ >= kMaxPrefixed) return push(n, Kind::kBlock, false, false);
    ++prefixed_;
    push(n, Kind::kQuote, true, true);
  }

  void enter_list_item(const GumboNode* n) {
    if (prefixed_ >= kMaxPrefixed) return push(n, Kind::kLine, false, false);
    ++prefixed_;
    push(n, Kind::kItem, true, true);
  }

  void enter_term(const GumboNode* n) {
    out().block_break();
    push(n, Kind::kTerm, true, false);
  }

  void enter_definition(const GumboNode* n) {
    out().soft_block_break();
    if (prefixed_ >= kMaxPrefixed) return push(n, Kind::kLine, false, false);
    ++prefixed_;
    push(n, Kind::kDefinition, true, true);
  }

  void enter_table(const GumboNode* n) {
    if (!tables_.empty()) tables_.back().layout = true;
    tables_.emplace_back();
    out().block_break();
    push(n, Kind::kTable, false, false);
  }

  void enter_row(const GumboNode* n) {
    if (!tables_.empty()) {
      start_row(tables_.back());
    }
    push(n, Kind::kRow, false, false);
  }

  // Cells and captions outside any table read as the blocks they are.
  void enter_cell(const GumboNode* n) {
    if (tables_.empty()) return push(n, Kind::kBlock, false, false);
    push(n, Kind::kCell, true, true);
  }

  void enter_caption(const GumboNode* n) {
    if (tables_.empty()) return push(n, Kind::kBlock, false, false);
    push(n, Kind::kCaption, true, false);
  }

  void enter_box(const GumboNode* n) {
    out().soft_block_break();
    push(n, Kind::kLine, false, false);
  }

  void enter_block(const GumboNode* n) {
    out().block_break();
    push(n, Kind::kBlock, false, false);
  }

  void enter_emphasis(const GumboNode* n, const char* marker, int& depth) {
    // The same emphasis inside itself adds nothing a reader could see.
    if (depth > 0) return push(n, Kind::kInline, false, false);
    ++depth;
    push(n, Kind::kEmphasis, true, false, marker);
  }

  void enter_list(const GumboNode* n) {
    List l;
    l.ordered = n->v.element.tag == GUMBO_TAG_OL;
    if (const char* start = attribute(n, "start"); l.ordered && start != nullptr) {
      char* end = nullptr;
      const long v = std::strtol(start, &end, 10);
      if (end != start && v >= 0 && v < 1000000000) l.next = v;
    }
    lists_.push_back(l);
    // A list right after its item's own text stays a tight sub-list; one
    // that Markdown would not let interrupt a paragraph gets an empty line.
    if (frames_.back().kind == Kind::kItem && (!l.ordered || l.next == 1))
      out().soft_block_break();
    else
      out().block_break();
    push(n, Kind::kList, false, false);
  }

  void pre(const GumboNode* n) {
    std::string code = raw_text(n);
    // The parser drops the line break right after <pre>; a second one, and
    // the ones at the end, belong to no line of code.
    while (!code.empty() && code.back() == '\n') code.pop_back();
    std::string lang = code_language(n);
    if (lang.empty()) {
      const GumboVector& kids = n->v.element.children;
      for (unsigned k = 0; k < kids.length; ++k) {
        const auto* c = static_cast<const GumboNode*>(kids.data[k]);
        if (c->type == GUMBO_NODE_ELEMENT && c->v.element.tag == GUMBO_TAG_CODE) {
          lang = code_language(c);
          break;
        }
      }
    }
    if (text::is_blank(code)) return;
    out().block(fenced_block(code, lang));
  }

  void image(const GumboNode* n, const char* source = "src") {
    if (!options_.keep_images) return;
    const char* src_attr = attribute(n, source);
    const char* alt_attr = attribute(n, "alt");
    const std::string_view alt = alt_attr == nullptr ? "" : alt_attr;
    const std::string_view src = trim_html_space(src_attr == nullptr ? "" : src_attr);
    if (src.empty()) return;
    if (src.size() > 5 && (src.substr(0, 5) == "data:" || src.substr(0, 5) == "DATA:")) {
      // data:image/png;base64,… in the form the repair step moves to a file.
      const std::size_t comma = src.find(',');
      const std::string_view head = src.substr(5, comma == std::string_view::npos ? 0 : comma - 5);
      const std::size_t semi = head.rfind(";base64");
      if (comma != std::string_view::npos && semi != std::string_view::npos &&
          semi + 7 == head.size() && head.substr(0, 6) == "image/" && head.find(';') == semi) {
        out().markdown(data_image_base64(alt, head.substr(0, semi), src.substr(comma + 1)));
        return;
      }
    } else if (options_.resolve_image) {
      if (std::optional<HtmlImage> picture = options_.resolve_image(src)) {
        std::string mime = picture->mime.empty() ? std::string(image_mime(src)) : picture->mime;
        if (mime.empty()) mime = "image/png";
        out().markdown(data_image(alt, mime, picture->bytes));
        return;
      }
    }
    out().markdown("![" + image_alt(alt) + "](" + link_target(src) + ")");
  }

  void leave_cell(const GumboNode* n, std::string md) {
    const auto number = [&](const char* name, long limit) {
      const char* v = attribute(n, name);
      const long k = v == nullptr ? 1 : std::strtol(v, nullptr, 10);
      return static_cast<unsigned>(std::clamp(k, 1L, limit));
    };
    add_cell(tables_.back(), std::move(md), number("colspan", kMaxColumns), number("rowspan", 65534));
  }

  void leave() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    Out::Finished content;
    if (f.owns) {
      content = outs_.back().finish();
      outs_.pop_back();
    }
    switch (f.kind) {
      case Kind::kInline:
      case Kind::kSkip:
      case Kind::kRow:
        return;
      case Kind::kBlock:
        return out().block_break();
      case Kind::kLine:
        return out().soft_block_break();
      case Kind::kHeading: return leave_heading(f, content);
      case Kind::kEmphasis: return leave_emphasis(f, content);
      case Kind::kLink: return leave_link(f, content);
      case Kind::kQuoted:
        return out().markdown("\"");
      case Kind::kQuote: return leave_block_quote(content);
      case Kind::kList:
        lists_.pop_back();
        return out().block_break();
      case Kind::kItem: return leave_list_item(f, content);
      case Kind::kTerm: return leave_term(content);
      case Kind::kDefinition: return leave_definition(content);
      case Kind::kTable: return leave_table();
      case Kind::kCell:
        return leave_cell(f.node, std::move(content.md));
      case Kind::kCaption:
        tables_.back().caption = std::move(content.md);
        return;
    }
  }

  void leave_heading(const Frame& f, const Out::Finished& content) {
    std::string title = one_line(content.md);
    // A run of "#" at the end would be read as the heading's closing.
    if (!title.empty() && title.back() == '#') title.insert(title.find_last_not_of('#') + 1, 1, '\\');
    if (!title.empty()) out().block(f.mark + " " + title);
  }

  void leave_emphasis(const Frame& f, const Out::Finished& content) {
    if (f.mark == "*") --em_depth_;
    if (f.mark == "**") --strong_depth_;
    if (f.mark == "~~") --del_depth_;
    if (content.space_before) out().space();
    // A marker next to a blank (a no-break space, say) would not open
    // or close: the blanks go outside.
    const std::string_view core = text::trim(content.md);
    if (!core.empty()) {
      const std::string_view md = content.md;
      const std::size_t lead = static_cast<std::size_t>(core.data() - md.data());
      out().markdown(md.substr(0, lead));
      if (core.find("\n\n") == std::string_view::npos) {
        out().markdown(f.mark);
        out().markdown(core);
        out().markdown(f.mark);
      } else {
        out().markdown(core);  // paragraphs cannot share one emphasis
      }
      out().markdown(md.substr(lead + core.size()));
    }
    if (content.space_after) out().space();
  }

  void leave_link(const Frame& f, const Out::Finished& content) {
    --link_depth_;
    if (content.space_before) out().space();
    const std::string label = one_line(content.md);
    const char* href = attribute(f.node, "href");
    const std::string target = link_target(href == nullptr ? "" : href);
    if (target == "<>")
      out().markdown(label);
    else if (!label.empty())
      out().markdown("[" + label + "](" + target + ")");
    if (content.space_after) out().space();
  }

  void leave_block_quote(const Out::Finished& content) {
    --prefixed_;
    out().block(prefix_lines(content.md, "> ", "> ", ">"));
  }

  void leave_list_item(const Frame& f, const Out::Finished& content) {
    --prefixed_;
    std::string marker = "- ";
    if (!lists_.empty() && lists_.back().ordered) {
      // <li value="…"> sets its own number, and the count goes on from it.
      if (const char* value = attribute(f.node, "value")) {
        char* end = nullptr;
        const long v = std::strtol(value, &end, 10);
        if (end != value && v >= 0 && v < 1000000000) lists_.back().next = v;
      }
      marker = std::to_string(lists_.back().next++) + ". ";
    }
    const std::string indent(marker.size(), ' ');
    out().soft_block_break();
    out().markdown(content.md.empty() ? text::trim_right(marker)
                                      : std::string_view(prefix_lines(content.md, marker, indent, "")));
    out().soft_block_break();
  }

  void leave_term(const Out::Finished& content) {
    const std::string term = one_line(content.md);
    if (!term.empty()) {
      out().block_break();
      out().markdown("**" + term + "**");
      out().soft_block_break();
    }
  }

  void leave_definition(const Out::Finished& content) {
    --prefixed_;
    out().soft_block_break();
    out().markdown(prefix_lines(content.md, "  ", "  ", ""));
    out().block_break();
  }

  void leave_table() {
    Table t = std::move(tables_.back());
    tables_.pop_back();
    if (t.cut && options_.avisos != nullptr)
      options_.avisos->push_back("una tabla tiene más de " + std::to_string(kMaxTableCells / 1'000'000) +
                                 " millones de celdas; se omitieron sus filas a partir de la " +
                                 std::to_string(t.rows.size() + 1));
    for (const std::string& block : table_blocks(t)) out().block(block);
  }

  const HtmlOptions& options_;
  std::vector<Out> outs_;
  std::vector<Frame> frames_;
  std::vector<Table> tables_;
  std::vector<List> lists_;
  int em_depth_ = 0;
  int strong_depth_ = 0;
  int del_depth_ = 0;
  int link_depth_ = 0;
  int prefixed_ = 0;  // quotes, list items and definitions open around the current node
};

struct GumboDeleter {
  void operator()(GumboOutput* o) const { gumbo_destroy_output(&kGumboDefaultOptions, o); }
};

}  // namespace

std::string html_to_markdown(std::string_view html_utf8, const HtmlOptions& options) {
  // Pieces of about a quarter megabyte: each is parsed, converted and freed before
  // the next, so the parser's tree never holds a large page whole.
  constexpr std::size_t kPieceSize = 256 << 10;
  std::string storage;
  std::vector<std::size_t> cuts;
  const std::string_view html =
      limit_html_nesting(html_utf8, storage, kMaxHtmlNesting, &cuts, kPieceSize);
  cuts.push_back(html.size());
  GumboOptions gumbo = kGumboDefaultOptions;
  gumbo.max_errors = 0;  // the parse errors of real pages are many, and of no use here
  std::string md;
  std::size_t start = 0;
  for (const std::size_t end : cuts) {
    const std::string_view piece = html.substr(start, end - start);
    start = end;
    std::unique_ptr<GumboOutput, GumboDeleter> parsed(
        gumbo_parse_with_options(&gumbo, piece.data(), piece.size()));
    if (!parsed) continue;
    std::string part = Converter(options).run(parsed->document);
    if (part.empty()) continue;
    if (!md.empty()) md += "\n\n";
    md += part;
  }
  return md;
}

}  // namespace tolvane::general
