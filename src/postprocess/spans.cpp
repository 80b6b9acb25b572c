/*
 * Finds the stretches of a Markdown text that later edits must leave alone, in one walk from left
 * to right. At each byte that can open a span the walk asks for the end of a match; it then
 * records the span and jumps past it, or moves on one byte. Closing characters are looked up
 * through finders that remember their last answer, which works because each is asked for offsets
 * that never go back.
 */
#include "postprocess/spans.hpp"

#include <cstring>

#include "text/unicode.hpp"

namespace tolvane::postprocess::detail {

namespace {

bool byte_is(std::string_view s, std::size_t i, char c) { return i < s.size() && s[i] == c; }

}  // namespace

std::vector<Span> find_protected_spans(std::string_view s, bool angle_brackets) {
  std::vector<Span> spans;
  const std::size_t n = s.size();

  NextOf fence(s, [](std::string_view t, std::size_t i) {
    return t[i] == '`' && i + 2 < t.size() && t[i + 1] == '`' && t[i + 2] == '`';
  });
  NextOf tick_or_lf(s, [](std::string_view t, std::size_t i) { return t[i] == '`' || t[i] == '\n'; });
  NextOf close_bracket_or_lf(s, [](std::string_view t, std::size_t i) {
    return t[i] == ']' || t[i] == '\n';
  });
  NextOf close_paren_or_lf(s, [](std::string_view t, std::size_t i) {
    return t[i] == ')' || t[i] == '\n';
  });
  NextOf gt_or_space(s, [](std::string_view t, std::size_t i) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b == '>') return true;
    if (b < 0x80) return text::is_space(b);
    // A continuation byte cannot start a character, so whitespace beyond ASCII is tested once, at
    // its lead byte.
    if ((b & 0xC0u) == 0x80u) return false;
    return text::is_space(text::cp_at(t, i));
  });

  // Tries every alternative at p; returns the end of the span or 0.
  const auto span_at = [&](std::size_t p) -> std::size_t {
    const char c = s[p];
    if (c == '`') {
      if (byte_is(s, p + 1, '`') && byte_is(s, p + 2, '`')) {
        std::size_t q = fence(p + 3);
        if (q < n) return q + 3;
      }
      // An unclosed "```" falls through to here and gives 0, since the next backtick follows at
      // once and the body would be empty. The walk then tries the later backticks, so in "```a`"
      // the third one opens "`a`".
      std::size_t q = tick_or_lf(p + 1);
      if (q > p + 1 && q < n && s[q] == '`') return q + 1;
      return 0;
    }
    if (c == '!' || c == '[') {
      std::size_t b = p;
      if (c == '!') {
        if (!byte_is(s, p + 1, '[')) return 0;
        b = p + 1;
      }
      std::size_t q = close_bracket_or_lf(b + 1);
      if (q < n && s[q] == ']' && byte_is(s, q + 1, '(')) {
        std::size_t r = close_paren_or_lf(q + 2);
        if (r < n && s[r] == ')') return r + 1;
      }
      return 0;
    }
    if (c == '<' && angle_brackets) {
      std::size_t q = gt_or_space(p + 1);
      if (q > p + 1 && q < n && s[q] == '>') return q + 1;
    }
    return 0;
  };

  // Indexed by unsigned byte, because a plain char may be negative outside ASCII.
  bool candidate[256] = {};
  candidate[static_cast<unsigned char>('`')] = true;
  candidate[static_cast<unsigned char>('!')] = true;
  candidate[static_cast<unsigned char>('[')] = true;
  if (angle_brackets) candidate[static_cast<unsigned char>('<')] = true;

  std::size_t p = 0;
  while (p < n) {
    if (!candidate[static_cast<unsigned char>(s[p])]) {
      ++p;
      continue;
    }
    std::size_t e = span_at(p);
    if (e == 0) {
      ++p;
      continue;
    }
    spans.push_back({p, e});
    p = e;
  }
  return spans;
}

}  // namespace tolvane::postprocess::detail
