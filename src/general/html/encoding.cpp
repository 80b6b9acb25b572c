// The text of an HTML page's bytes: the encoding from a byte-order mark,
// from the bytes themselves when they are UTF-8, else from what the page
// declares, else from detection.
#include <algorithm>
#include <utility>

#include "general/html/html_escape.hpp"
#include "general/html/html.hpp"
#include "general/services/decode.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

using html::is_ascii_alnum;
using html::is_html_space;

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name after "charset" / "encoding" and "=", without quotes.
std::string value_after(std::string_view s, std::size_t i) {
  while (i < s.size() && is_html_space(s[i])) ++i;
  if (i >= s.size() || s[i] != '=') return {};
  ++i;
  while (i < s.size() && (is_html_space(s[i]) || s[i] == '"' || s[i] == '\'')) ++i;
  std::string name;
  while (i < s.size() && (is_ascii_alnum(s[i]) || s[i] == '-' || s[i] == '_' || s[i] == '.' || s[i] == ':'))
    name += ascii_lower(s[i++]);
  return name;
}

}  // namespace

std::string declared_html_encoding(std::string_view bytes) {
  // Declarations belong at the top; 4 KB leaves room for long heads.
  std::string head(bytes.substr(0, 4096));
  std::transform(head.begin(), head.end(), head.begin(), ascii_lower);
  std::string name;
  if (head.compare(0, 5, "<?xml") == 0) {
    const std::size_t end = head.find("?>");
    const std::size_t at = head.find("encoding");
    if (at != std::string::npos && at < end) name = value_after(head, at + 8);
  }
  for (std::size_t at = head.find("<meta"); name.empty() && at != std::string::npos;
       at = head.find("<meta", at + 5)) {
    const std::size_t end = std::min(head.find('>', at), head.size());
    const std::size_t cs = head.find("charset", at);
    if (cs < end) name = value_after(std::string_view(head).substr(0, end), cs + 7);
  }
  // What browsers read these names as: Latin-1 and ASCII pages are
  // Windows-1252 in practice, and a page that says UTF-16 in ASCII bytes
  // cannot be UTF-16.
  if (name == "iso-8859-1" || name == "latin1" || name == "iso8859-1" || name == "us-ascii" ||
      name == "ascii" || name == "x-user-defined" || name == "l1")
    return "windows-1252";
  if (name == "utf8" || name.rfind("utf-16", 0) == 0) return "utf-8";
  return name;
}

std::string html_page_text(std::string&& bytes) {
  const auto starts = [&](std::string_view p) { return std::string_view(bytes).substr(0, p.size()) == p; };
  const bool bom = starts("\xEF\xBB\xBF") || starts("\xFE\xFF") || starts("\xFF\xFE");
  // Bytes that are valid UTF-8 are taken as UTF-8 whatever the page says:
  // pages saved again by a browser or an editor keep their old
  // declaration, and text in another encoding is next to never valid
  // UTF-8.
  if (bom || text::is_valid_utf8(bytes)) return decode_owned_text(std::move(bytes));
  const std::string encoding = declared_html_encoding(bytes);
  if (encoding.empty() || encoding == "utf-8") return decode_text(bytes);
  return decode_as(bytes, encoding);
}

std::string html_bytes_to_markdown(std::string_view bytes, const HtmlOptions& options) {
  return html_to_markdown(html_page_text(std::string(bytes)), options);
}

}  // namespace tolvane::general
