/*
 * Turns prose, code, link targets and image texts taken from HTML into Markdown, sharing no state
 * between calls. Prose and image texts go through the shared markdown escaper with different
 * options. Code and targets are built here without backslashes, which a code span would show
 * literally.
 */
#include "general/html/html_escape.hpp"

#include <algorithm>
#include <cstddef>

#include "general/readers/pieces.hpp"

namespace tolvane::general::html {

std::string_view trim_html_space(std::string_view s) {
  while (!s.empty() && is_html_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_html_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string escape_text(std::string_view t, bool in_link) {
  // A link's text may hold brackets in pairs ("[1]", as footnote marks
  // are written); only a lone one would end it early.
  if (in_link) {
    int depth = 0;
    for (const char c : t) {
      if (c == '[') ++depth;
      // Stopping below zero keeps "][" from counting as a pair: depth stays -1, so its brackets
      // are escaped, while "[1]" ends at 0 and stays bare.
      if (c == ']' && --depth < 0) break;
    }
    in_link = depth != 0;
  }
  markdown::EscapeOptions options = markdown::kHtml;
  options.brackets = in_link;
  return markdown::escape_inline(t, options);
}

std::string protect_start(std::string t) {
  const std::size_t insert = markdown::line_start_marker(t, markdown::kHtml);
  if (insert != std::string::npos) t.insert(insert, 1, '\\');
  return t;
}

std::string inline_code(std::string_view code) {
  std::string collapsed;
  for (std::size_t i = 0; i < code.size();) {
    if (is_html_space(code[i])) {
      while (i < code.size() && is_html_space(code[i])) ++i;
      collapsed += ' ';
    } else {
      collapsed += code[i++];
    }
  }
  const std::string_view c = trim_html_space(collapsed);
  if (c.empty()) return {};
  std::size_t longest = 0;
  for (std::size_t i = 0; i < c.size();) {
    std::size_t j = i;
    while (j < c.size() && c[j] == '`') ++j;
    longest = std::max(longest, j - i);
    i = j == i ? i + 1 : j;
  }
  // One backtick more than the longest run inside: "a``b" is fenced with three.
  const std::string ticks(longest + 1, '`');
  // A backtick at either edge would merge with the fence, so blanks part them.
  const bool pad = c.front() == '`' || c.back() == '`';
  std::string out = ticks;
  if (pad) out += ' ';
  out += c;
  if (pad) out += ' ';
  out += ticks;
  return out;
}

std::string link_target(std::string_view href) {
  std::string t;
  for (const char c : trim_html_space(href)) {
    if (c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '<')
      t += "%3C";
    else if (c == '>')
      t += "%3E";
    else
      t += c;
  }
  // An empty target becomes "<>", and "a b" becomes "<a b>", since a bare target ends at a blank.
  const bool bracket = t.find_first_of(" ()") != std::string::npos || t.empty();
  return bracket ? "<" + t + ">" : t;
}

std::string image_alt(std::string_view alt) {
  return markdown::escape_inline(one_line(alt), markdown::kHtmlImageAlt);
}

}  // namespace tolvane::general::html
