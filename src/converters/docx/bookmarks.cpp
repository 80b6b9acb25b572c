// Internal links: a link to a bookmark of the document leads to an anchor
// at the bookmark's place. On a heading the anchor is the heading's own,
// the one Markdown viewers make of its text (lower case, punctuation
// removed, spaces to hyphens, "-1", "-2"... for repeats); elsewhere an
// empty <a id="NAME"></a> opens the paragraph. Whether a bookmark is linked
// to, and where it lies, is known only once the whole body has been read,
// so links and bookmarks are written as marks that a last pass resolves.
#include <unordered_set>

#include "converters/docx/word_vocabulary.hpp"
#include "converters/docx/state.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = io::xml;

namespace {

// The marks; XML text never holds these characters, and symbols that
// would give them give nothing.
constexpr char kLinkOpen = '\x01';   // kLinkOpen NAME kLinkText TEXT kLinkClose
constexpr char kLinkText = '\x03';
constexpr char kLinkClose = '\x02';
constexpr char kAnchorOpen = '\x04';  // kAnchorOpen NAME kAnchorClose
constexpr char kAnchorClose = '\x05';

constexpr std::string_view kMissingBookmarkWarning =
    "enlaces internos a marcadores que no están en el documento: se dejó su texto sin enlace";

// The text a reader sees of a heading's Markdown: link marks and link
// targets, emphasis and code markers and escapes left out.
std::string shown_text(std::string_view md) {
  std::string out;
  for (std::size_t i = 0; i < md.size(); ++i) {
    const char c = md[i];
    if (c == kLinkOpen) {
      i = md.find(kLinkText, i);
      if (i == std::string_view::npos) break;
    } else if (c == kLinkClose || c == '*' || c == '`' || c == '[') {
    } else if (c == ']' && i + 1 < md.size() && md[i + 1] == '(') {
      const std::size_t close = md.find(')', i);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' && i + 1 < md.size()) {
      out += md[++i];
    } else {
      out += c;
    }
  }
  return out;
}

// Combining marks stay in a slug like the letters they sit on.
bool is_mark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF);
}

std::string slugify(std::string_view shown) {
  const std::string lower = text::to_lower(shown);
  std::string out;
  std::size_t i = 0;
  while (i < lower.size()) {
    const std::size_t begin = i;
    const char32_t c = text::next_cp(lower, i);
    if (c == ' ') {
      out += '-';
    } else if (c == '-' || c == '_' || text::is_alnum(c) || is_mark(c)) {
      out.append(lower, begin, i - begin);
    }
  }
  return out;
}

// A bookmark name as a link's fragment: what a link destination cannot
// hold bare is percent-encoded (Word's own names never need it).
std::string fragment(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c <= ' ' || c == '(' || c == ')' || c == '<' || c == '>' || c == '%' || c == '\\' || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string html_attribute(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string Conversor::link_to_bookmark(const std::string& name, std::string_view link_text) {
  bookmarks_.targeted.insert(name);
  std::string out(1, kLinkOpen);
  out += name;
  out += kLinkText;
  out += link_text;
  out += kLinkClose;
  return out;
}

namespace {

// The bookmark a field instruction leads to: REF NAME with \h (Word's
// "insert as hyperlink"), HYPERLINK \l "NAME"; "" for any other field.
std::string field_bookmark(std::string_view instr) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < instr.size()) {
    while (i < instr.size() && (instr[i] == ' ' || instr[i] == '\t')) ++i;
    if (i >= instr.size()) break;
    std::string token;
    if (instr[i] == '"') {
      const std::size_t close = instr.find('"', i + 1);
      token = std::string(instr.substr(i + 1, close == std::string_view::npos ? close : close - i - 1));
      i = close == std::string_view::npos ? instr.size() : close + 1;
    } else {
      while (i < instr.size() && instr[i] != ' ' && instr[i] != '\t') token += instr[i++];
    }
    tokens.push_back(std::move(token));
  }
  if (tokens.size() < 2) return "";
  const std::string kind = text::to_lower(tokens[0]);
  if (kind == "ref") {
    for (std::size_t k = 2; k < tokens.size(); ++k)
      if (tokens[k] == "\\h" || tokens[k] == "\\H") return tokens[1];
    return "";
  }
  if (kind == "hyperlink") {
    for (std::size_t k = 1; k + 1 < tokens.size(); ++k)
      if (tokens[k] == "\\l" || tokens[k] == "\\L") return tokens[k + 1];
  }
  return "";
}

}  // namespace

void Conversor::link_field(std::string_view instr, std::size_t result, Pieces& pieces) {
  if (result > pieces.size()) return;
  const std::string name = field_bookmark(instr);
  if (name.empty()) return;
  for (unsigned char c : name)
    if (c < 0x20) return;
  const Pieces shown(pieces.begin() + static_cast<std::ptrdiff_t>(result), pieces.end());
  const std::string composed = componer(shown);
  const std::string_view link_text = text::trim(composed);
  if (link_text.empty()) return;
  // Spaces around the result stay outside the link, as they do for
  // w:hyperlink.
  const std::size_t lead = static_cast<std::size_t>(link_text.data() - composed.data());
  std::string raw = composed.substr(0, lead) + link_to_bookmark(name, link_text) +
                    composed.substr(lead + link_text.size());
  pieces.resize(result);
  pieces.push_back(Piece{Piece::Kind::raw, std::move(raw), {}});
}

void Conversor::note_bookmark(const xmlNode* start) {
  std::string name = xml::attr(start, W, "name").value_or("");
  // Names with a control character could break the marks; Word allows
  // none in a bookmark's name.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return;
  if (!name.empty()) bookmarks_.in_paragraph.push_back(std::move(name));
}

std::string Conversor::heading_anchor(std::string_view heading_text) {
  // GitHub's rule: a slug met before gets the first free "-N".
  const std::string original = slugify(shown_text(heading_text));
  std::string slug = original;
  auto& seen = bookmarks_.slugs;
  while (seen.count(slug)) slug = original + "-" + std::to_string(++seen[original]);
  seen.emplace(slug, 0);
  return slug;
}

void Conversor::place_bookmarks(Block& block) {
  auto& names = bookmarks_.in_paragraph;
  if (block.kind == Block::Kind::heading) {
    const std::size_t space = block.text.find(' ');
    const std::string slug =
        heading_anchor(space == std::string::npos ? std::string_view() : std::string_view(block.text).substr(space + 1));
    for (std::string& n : names) bookmarks_.on_heading.emplace(std::move(n), slug);
    names.clear();
    return;
  }
  if (names.empty()) return;
  std::string marks;
  for (const std::string& n : names) {
    marks += kAnchorOpen;
    marks += n;
    marks += kAnchorClose;
    bookmarks_.placed.insert(n);
  }
  names.clear();
  // A list item keeps its marker at the start of its line.
  std::size_t at = 0;
  if (block.kind == Block::Kind::list_item) {
    at = block.text.find_first_not_of(' ');
    const std::size_t space = block.text.find(' ', at == std::string::npos ? 0 : at);
    at = space == std::string::npos ? block.text.size() : space + 1;
  }
  block.text.insert(at, marks);
}

std::string Conversor::resolve_links(std::string_view joined) {
  std::string out;
  out.reserve(joined.size());
  bool missing = false;
  // Link marks do not nest in a sound document, but Word's format does not
  // forbid a hyperlink inside a hyperlink: each end closes the latest link.
  std::vector<std::string> targets;  // of the links open, "" for one that leads nowhere
  for (std::size_t i = 0; i < joined.size(); ++i) {
    const char c = joined[i];
    if (c == kAnchorOpen) {
      const std::size_t end = joined.find(kAnchorClose, i);
      if (end == std::string_view::npos) break;
      const std::string name(joined.substr(i + 1, end - i - 1));
      if (bookmarks_.targeted.count(name)) out += "<a id=\"" + html_attribute(name) + "\"></a>";
      i = end;
    } else if (c == kLinkOpen) {
      const std::size_t sep = joined.find(kLinkText, i);
      if (sep == std::string_view::npos) break;
      const std::string name(joined.substr(i + 1, sep - i - 1));
      std::string target;
      if (auto h = bookmarks_.on_heading.find(name); h != bookmarks_.on_heading.end())
        target = "#" + h->second;
      else if (bookmarks_.placed.count(name))
        target = "#" + fragment(name);
      if (target.empty()) missing = true;  // the text stays, without a link
      else out += '[';
      targets.push_back(std::move(target));
      i = sep;
    } else if (c == kLinkClose) {
      if (targets.empty()) continue;
      if (!targets.back().empty()) out += "](" + targets.back() + ")";
      targets.pop_back();
    } else {
      out += c;
    }
  }
  if (missing) advertencias_.emplace_back(kMissingBookmarkWarning);
  return out;
}

}  // namespace tolvane::converters::docx
