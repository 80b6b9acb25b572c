// The text pieces of the HTML walker: HTML's white space, and the
// document's words, code, link targets and image texts as Markdown writes
// them (the reader's rules, markdown::kHtml).
#pragma once

#include <string>
#include <string_view>

namespace tolvane::general::html {

// HTML's white space: what a browser collapses. A no-break space is not
// part of it and stays as written.
inline bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string_view trim_html_space(std::string_view s);

// The document's text escaped by the reader's rules (markdown::kHtml).
// Underscores follow the shared selective rule, over the whole text.
std::string escape_text(std::string_view t, bool in_link);

// Where a piece of prose starts a line, what Markdown would read as a block
// marker there gets a backslash (markdown::kHtml says which).
std::string protect_start(std::string t);

// Inline code: backticks enough that none inside ends it.
std::string inline_code(std::string_view code);

// A link or image target as Markdown accepts it: line breaks dropped, and
// in angle brackets when it holds blanks or parentheses.
std::string link_target(std::string_view href);

// An image's alternative text on one line, "[" and "]" escaped.
std::string image_alt(std::string_view alt);

}  // namespace tolvane::general::html
