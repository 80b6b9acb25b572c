#include "general/html/html_nesting.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>

namespace tolvane::general {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// HTML's own white space (the tokenizer's), not Unicode's.
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold others.
bool is_void(std::string_view n) {
  return one_of(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                    "param", "source", "track", "wbr", "keygen", "basefont", "bgsound", "frame",
                    "image", "menuitem"});
}

// Elements the parser closes by itself when a sibling starts (or that exist
// once): they do not deepen a document however many are left open.
bool closes_itself(std::string_view n) {
  return one_of(n, {"p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "tbody",
                    "thead", "tfoot", "caption", "colgroup", "rb", "rt", "rtc", "rp", "html",
                    "head", "body"});
}

// Boxes that only group blocks: a page may be cut inside them.
bool is_plain_box(std::string_view n) {
  return one_of(n, {"div", "section", "article", "main", "header", "footer", "nav", "aside",
                    "center", "form", "span"});
}

// Blocks a page may be cut before.
bool starts_block(std::string_view n) {
  return one_of(n, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "table", "ul", "ol", "dl",
                    "pre", "blockquote", "section", "article", "hr", "header", "footer", "main",
                    "nav", "aside", "figure", "address", "center", "details"});
}

// The elements a browser opens again in every new paragraph while they are
// left unclosed ("formatting elements").
bool is_formatting(std::string_view n) {
  return one_of(n, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                    "strong", "tt", "u"});
}

// Elements whose content is text up to their own end tag.
bool is_raw_text(std::string_view n) {
  return one_of(n, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"});
}

// Position just past the end of the first case-insensitive "</name" at or
// after `from`, or npos.
std::size_t find_end_tag(std::string_view html, std::string_view name, std::size_t from) {
  for (std::size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 2)) {
    if (html.size() - i - 2 < name.size()) return std::string_view::npos;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) same = lower(html[i + 2 + k]) == name[k];
    const std::size_t after = i + 2 + name.size();
    if (same && (after == html.size() || is_html_space(html[after]) || html[after] == '>' ||
                 html[after] == '/'))
      return i;
  }
  return std::string_view::npos;
}

struct Tag {
  std::string name;       // lower case
  std::size_t end = 0;    // just past ">" (or the end of the text)
  bool self_closing = false;  // written "<x ... />"
  // Where the first attribute beyond kMaxAttributes starts, or npos.
  std::size_t too_many = std::string_view::npos;
};

// Reads the tag whose name starts at `i` (just past "<" or "</").
Tag read_tag(std::string_view html, std::size_t i) {
  Tag t;
  while (i < html.size() && !is_html_space(html[i]) && html[i] != '/' && html[i] != '>')
    t.name += lower(html[i++]);
  // Attributes: a quoted value may hold ">".
  std::size_t attributes = 0;
  bool in_name = false;  // inside an attribute's name
  while (i < html.size()) {
    const char c = html[i];
    if (c == '>') {
      t.self_closing = i > 0 && html[i - 1] == '/';
      t.end = i + 1;
      return t;
    }
    if (c == '=') {
      ++i;
      while (i < html.size() && is_html_space(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const std::size_t close = html.find(html[i], i + 1);
        if (close == std::string_view::npos) break;
        i = close + 1;
      } else {
        while (i < html.size() && !is_html_space(html[i]) && html[i] != '>') ++i;
      }
      in_name = false;
      continue;
    }
    if (is_html_space(c) || c == '/') {
      in_name = false;
    } else if (!in_name) {
      in_name = true;
      if (++attributes == kMaxAttributes + 1) {
        t.too_many = i;  // from the space before it
        while (is_html_space(html[t.too_many - 1])) --t.too_many;
      }
    }
    ++i;
  }
  t.end = html.size();
  return t;
}

// The rewritten text, started only when the first change is needed.
class Rewriter {
 public:
  Rewriter(std::string_view html, std::string& storage) : html_(html), out_(storage) {}
  // Leaves out html[from, to) and writes `instead` in its place.
  void replace(std::size_t from, std::size_t to, std::string_view instead) {
    if (!started_) {
      out_.clear();
      out_.reserve(html_.size());
      started_ = true;
    }
    out_.append(html_.substr(copied_, from - copied_));
    out_.append(instead);
    copied_ = to;
  }
  // Where html[i] lands in the rewritten text.
  std::size_t position(std::size_t i) const { return started_ ? out_.size() + (i - copied_) : i; }
  std::string_view finish() {
    if (!started_) return html_;
    out_.append(html_.substr(copied_));
    return out_;
  }

 private:
  std::string_view html_;
  std::string& out_;
  bool started_ = false;
  std::size_t copied_ = 0;
};

}  // namespace

std::string_view limit_html_nesting(std::string_view html, std::string& storage,
                                    std::size_t max_depth, std::vector<std::size_t>* pieces,
                                    std::size_t piece_size) {
  Rewriter rewriter(html, storage);
  std::vector<std::string> open;  // the elements that deepen the page
  std::size_t boxes = 0;          // how many of them are plain boxes
  std::size_t last_cut = 0;
  // Start tags left out whose end tags are still to come, by name.
  std::map<std::string, std::size_t, std::less<>> dropped;
  std::size_t formatting = 0;  // open formatting elements
  std::size_t foreign = 0;  // inside <svg> or <math>, where "/>" does close
  // An end tag closes its element and whatever was left open inside it.
  const auto close = [&](std::string_view name) {
    const auto at = std::find(open.rbegin(), open.rend(), name);
    if (at == open.rend()) return;
    const std::size_t keep = static_cast<std::size_t>(open.rend() - at) - 1;
    for (std::size_t k = keep; k < open.size(); ++k) {
      boxes -= is_plain_box(open[k]) ? 1 : 0;
      formatting -= is_formatting(open[k]) ? 1 : 0;
    }
    open.resize(keep);
  };
  std::size_t i = 0;
  while (true) {
    i = html.find('<', i);
    if (i == std::string_view::npos || i + 1 >= html.size()) break;
    const char next = html[i + 1];
    if (next == '!') {
      const bool comment = html.compare(i, 4, "<!--") == 0;
      const bool cdata = html.compare(i, 9, "<![CDATA[") == 0;
      const std::size_t close =
          comment ? html.find("-->", i + 4) : cdata ? html.find("]]>", i + 9) : html.find('>', i);
      if (close == std::string_view::npos) break;
      i = close + 1;
      continue;
    }
    if (next == '?') {
      const std::size_t close = html.find('>', i);
      if (close == std::string_view::npos) break;
      i = close + 1;
      continue;
    }
    if (next == '/' && i + 2 < html.size() && is_ascii_letter(html[i + 2])) {
      const Tag tag = read_tag(html, i + 2);
      if (!is_void(tag.name) && !closes_itself(tag.name)) {
        if (const auto d = dropped.find(tag.name); d != dropped.end()) {
          if (--d->second == 0) dropped.erase(d);
          rewriter.replace(i, tag.end, "");
        } else {
          close(tag.name);
        }
        if ((tag.name == "svg" || tag.name == "math") && foreign > 0) --foreign;
      }
      i = tag.end;
      continue;
    }
    if (!is_ascii_letter(next)) {
      ++i;
      continue;
    }
    const Tag tag = read_tag(html, i + 1);
    if (tag.name == "plaintext") break;  // the rest is text
    if (is_raw_text(tag.name)) {
      if (tag.self_closing) {
        // <title/> in XHTML is an empty title, not the start of one that
        // swallows the rest.
        rewriter.replace(tag.end - 2, tag.end, "></" + tag.name + ">");
        i = tag.end;
        continue;
      }
      const std::size_t close = find_end_tag(html, tag.name, tag.end);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    const bool opens = !is_void(tag.name) && !closes_itself(tag.name) &&
                       !(tag.self_closing && foreign > 0);
    if (pieces != nullptr && boxes + formatting == open.size() && starts_block(tag.name) &&
        rewriter.position(i) - last_cut >= piece_size) {
      last_cut = rewriter.position(i);
      pieces->push_back(last_cut);
    }
    // A link cannot hold another: a new one closes the one left open.
    if (tag.name == "a" || tag.name == "nobr") close(tag.name);
    if (opens) {
      // Every open formatting element is made again in each paragraph that
      // follows, so their number multiplies the page's size.
      const bool formats = is_formatting(tag.name);
      if (open.size() >= max_depth || (formats && formatting >= kMaxOpenFormatting)) {
        ++dropped[tag.name];
        rewriter.replace(i, tag.end, "");
        i = tag.end;
        continue;
      } else {
        open.push_back(tag.name);
        boxes += is_plain_box(tag.name) ? 1 : 0;
        formatting += formats ? 1 : 0;
        if (tag.name == "svg" || tag.name == "math") ++foreign;
      }
    }
    if (tag.too_many != std::string_view::npos && tag.end <= html.size() && html[tag.end - 1] == '>')
      rewriter.replace(tag.too_many, tag.end - (tag.self_closing ? 2 : 1), "");
    i = tag.end;
  }
  return rewriter.finish();
}

}  // namespace tolvane::general
