/*
 * Adds backslashes so that Markdown shows text literally. One pass handles characters that are
 * special anywhere in the text; another goes line by line and protects what would open a block,
 * such as a heading, quote or list item. EscapeOptions switches each rule, while dollar signs have
 * an unconditional pass of their own. With the `backslash` option, the character pass must come
 * first, or it would double the backslashes added by the others.
 */
#include "markdown/escape.hpp"

#include <algorithm>

#include "text/unicode.hpp"

namespace tolvane::markdown {

namespace {

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "&name;" or "&#123;" starting at i: Markdown would read it as a
// character reference.
bool starts_reference(std::string_view t, std::size_t i) {
  std::size_t j = i + 1;
  if (j < t.size() && t[j] == '#') ++j;
  // At least one letter or digit must follow, so "&;" and "&#;" are no references. Past 32 of them
  // the scan stops on another one or short of a ";", and the answer is no.
  const std::size_t first = j;
  while (j < t.size() && j - first < 32 && is_ascii_alnum(t[j])) ++j;
  return j > first && j < t.size() && t[j] == ';';
}

// Whether the character at i needs a backslash. `underscores` says whether
// the text holds enough underscores for the selective rule to apply.
bool needs_backslash(std::string_view t, std::size_t i, const EscapeOptions& o, bool underscores) {
  const char c = t[i];
  const char next = i + 1 < t.size() ? t[i + 1] : '\0';
  switch (c) {
    case '\\':
      // The narrower option leaves "C:\dir" alone, since a backslash before a letter is literal in
      // Markdown. At the end of the text it still escapes, as what gets appended next is unknown
      // here.
      return o.backslash || (o.backslash_before_punctuation && (next == '\0' || is_ascii_punct(next)));
    case '`':
      return o.backtick;
    case '*':
      return o.asterisk;
    case '<':
      return o.tag_opener && (is_ascii_letter(next) || next == '/' || next == '!' || next == '?');
    case '&':
      return o.reference && starts_reference(t, i);
    case '~':
      // True for each tilde followed by another, so "~~" becomes "\~~".
      return o.double_tilde && next == '~';
    case '[':
    case ']':
      return o.brackets;
    case '_':
      // A backslash put before a neighbour would not be a letter or number
      // either, so the neighbours read from the unescaped text decide alike.
      return underscores && !(i > 0 && text::is_alnum(text::cp_before(t, i)) && i + 1 < t.size() &&
                              text::is_alnum(text::cp_at(t, i + 1)));
    default:
      return false;
  }
}

// Past the end counts as blank, so a lone "-" is still a list marker.
bool is_blank_at(std::string_view t, std::size_t k) { return k >= t.size() || t[k] == ' ' || t[k] == '\t'; }

}  // namespace

void append_escaped(std::string& out, std::string_view t, const EscapeOptions& o) {
  // A single underscore cannot open and close emphasis, so it stays bare.
  const bool underscores = o.underscores && std::count(t.begin(), t.end(), '_') >= 2;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!needs_backslash(t, i, o, underscores)) continue;
    out.append(t, copied, i - copied);
    out += '\\';
    // The character itself is left for the next run: "a*b" gives "a", then "\", then "*b".
    copied = i;
  }
  // With a string_view, the second argument is a start position, not a count.
  out.append(t, copied);
}

// Returns the byte offset where the backslash goes, or npos when the line opens no enabled block.
// Under other indent settings nothing is skipped, so an indented marker does not count.
std::size_t line_start_marker(std::string_view line, const EscapeOptions& o) {
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t i = 0;
  if (o.indent == Indent::kSpacesAndTabs) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  } else if (o.indent == Indent::kWhitespace) {
    while (i < line.size()) {
      std::size_t j = i;
      if (!text::is_space(text::next_cp(line, j))) break;
      i = j;
    }
  }
  if (i == line.size()) return npos;
  const char c = line[i];
  if (c == '#' && o.heading) {
    std::size_t j = i;
    while (j < line.size() && line[j] == '#') ++j;
    // Markdown headings stop at level six; "#######" is plain text.
    if (j - i > 6) return npos;
    switch (o.heading_end) {
      case HeadingEnd::kWhitespaceOrEnd:
        return j == line.size() || text::is_space(text::cp_at(line, j)) ? i : npos;
      case HeadingEnd::kBlankOrEnd:
        return is_blank_at(line, j) ? i : npos;
    }
    return npos;
  }
  if (c == '>' && o.quote) return i;
  // "-5" stays as it is, but "--" is caught even without a blank, which covers rules such as
  // "---".
  if ((c == '-' || c == '+') && o.bullet)
    return is_blank_at(line, i + 1) || (c == '-' && i + 1 < line.size() && line[i + 1] == '-') ? i : npos;
  if (c == '=' && o.equals_rule)
    return line.find_first_not_of('=', i) == npos ? i : npos;
  if (c == '~' && o.tilde_fence) return line.substr(i).starts_with("~~~") ? i : npos;
  // "3.14" is left alone because no blank follows the point, and ten digits are too many for a
  // list number.
  if (c >= '0' && c <= '9' && o.ordered) {
    std::size_t j = i;
    while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
    // The backslash goes before the "." or ")": "1\." is no list item.
    if (j - i <= 9 && j < line.size() && (line[j] == '.' || line[j] == ')') && is_blank_at(line, j + 1)) return j;
  }
  return npos;
}

std::string protect_line_starts(std::string_view text, const EscapeOptions& o) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  // The `<=` lets a final newline yield one last empty line: for "a\n", i reaches 2, the empty
  // line is appended and the loop breaks with the newline kept.
  while (i <= text.size()) {
    const std::size_t eol = std::min(text.find('\n', i), text.size());
    const std::string_view line = text.substr(i, eol - i);
    const std::size_t marker = line_start_marker(line, o);
    if (marker != std::string_view::npos) {
      out.append(line.substr(0, marker));
      out += '\\';
      out.append(line.substr(marker));
    } else {
      out.append(line);
    }
    if (eol == text.size()) break;
    out += '\n';
    i = eol + 1;
  }
  return out;
}

std::string escape_dollars(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  // Going byte by byte is enough in UTF-8, where "$" never occurs inside a longer character.
  for (char c : text) {
    if (c == '$') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace tolvane::markdown
