// The project's one definition of what a character is.
//
// Text travels as UTF-8 in std::string. Bytes from outside are repaired once
// where they enter (repair_utf8); everything else may assume valid UTF-8.
// Whitespace, letters, word characters, digits, lower-casing and line breaks
// are defined here and nowhere else, and the pattern wrapper (regex.hpp)
// builds its classes from the same definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// ---- Code points and UTF-8 ----------------------------------------------

// Decodes the code point that starts at s[i] and moves i past it. The text
// must be valid UTF-8 and i < s.size().
inline char32_t next_cp(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if (b0 < 0xE0) {
    char32_t c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
    i += 2;
    return c;
  }
  if (b0 < 0xF0) {
    char32_t c = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
    i += 3;
    return c;
  }
  char32_t c = ((b0 & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
               ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
               (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
  i += 4;
  return c;
}

// Decodes the code point that ends just before s[i] and moves i to its first
// byte. The text must be valid UTF-8 and i > 0.
inline char32_t prev_cp(std::string_view s, std::size_t& i) {
  std::size_t j = i - 1;
  while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xC0u) == 0x80u) --j;
  std::size_t k = j;
  char32_t c = next_cp(s, k);
  i = j;
  return c;
}

// Code point at byte offset i without moving (valid UTF-8, i < size).
inline char32_t cp_at(std::string_view s, std::size_t i) { return next_cp(s, i); }

// Code point that ends just before byte offset i (valid UTF-8, i > 0).
inline char32_t cp_before(std::string_view s, std::size_t i) { return prev_cp(s, i); }

void append_utf8(std::string& out, char32_t c);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Turns arbitrary bytes into valid UTF-8: every byte that is not part of a
// well-formed sequence becomes U+FFFD. Valid input comes back unchanged.
std::string repair_utf8(std::string_view bytes);

// Arbitrary bytes (a file name, a message that quotes one) made fit for one
// line of a log: repaired as above, then every control character (C0, DEL,
// C1) and the line and paragraph separators written as an escape ("\n",
// "\r", "\t", "\x1B", "\u2028"), so that whatever a name holds, the line
// about it stays one line.
std::string escape_controls(std::string_view bytes);

// Number of code points (valid UTF-8).
std::size_t length(std::string_view s);

// ---- Character classes --------------------------------------------------

namespace detail {
bool is_space_slow(char32_t c);
bool is_letter_slow(char32_t c);
bool is_number_slow(char32_t c);
bool is_decimal_digit_slow(char32_t c);
inline constexpr bool ascii_is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
}
inline constexpr bool ascii_is_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline constexpr bool ascii_is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Whether any of the eight bytes at p is below 0x20, C2 or E2: the bytes
// with which every line break begins.
inline bool may_begin_break(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  // A byte below n (n at most 0x80) sets its high bit in (x - n) & ~x; no
  // other byte can set one unless a lower byte already did.
  const auto below = [&](std::uint64_t v, std::uint64_t n) { return (v - kOnes * n) & ~v & kHigh; };
  return below(x, 0x20) || below(x ^ (kOnes * 0xC2), 1) || below(x ^ (kOnes * 0xE2), 1);
}
}  // namespace detail

// Unicode White_Space plus U+001C..U+001F (the information separators, which
// the cleaner also treats as line breaks).
inline bool is_space(char32_t c) {
  return c < 0x80 ? detail::ascii_is_space(c) : detail::is_space_slow(c);
}
// General category L.
inline bool is_letter(char32_t c) {
  return c < 0x80 ? detail::ascii_is_letter(c) : detail::is_letter_slow(c);
}
// General category N (Nd, Nl, No).
inline bool is_number(char32_t c) {
  return c < 0x80 ? detail::ascii_is_digit(c) : detail::is_number_slow(c);
}
// A letter or a number.
inline bool is_alnum(char32_t c) { return is_letter(c) || is_number(c); }
// A letter, a number or "_".
inline bool is_word_char(char32_t c) { return c == '_' || is_alnum(c); }
// General category Nd: any decimal digit of any script.
inline bool is_decimal_digit(char32_t c) {
  return c < 0x80 ? detail::ascii_is_digit(c) : detail::is_decimal_digit_slow(c);
}
// Characters that end a line: LF, VT, FF, CR, U+001C..U+001E, U+0085,
// U+2028, U+2029 (CR LF together counts as one break; see split_lines).
inline constexpr bool is_line_break(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// ---- Strings ------------------------------------------------------------

std::string_view trim(std::string_view s);
std::string_view trim_left(std::string_view s);
std::string_view trim_right(std::string_view s);
bool is_blank(std::string_view s);

// Unicode lower-casing with full mappings (one character may become several)
// and the context rule for final sigma.
std::string to_lower(std::string_view s);

// Cuts text into lines at every line break. A break at the very end does not
// start a further empty line; the empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view s);

// The same cut, one line at a time, without building a list.
template <class Fn>
void for_each_line(std::string_view s, Fn&& fn) {
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    // Eight bytes at a time while none of them can begin a break: lines
    // of text are long runs of such bytes.
    if (s.size() - i >= 8 && !detail::may_begin_break(s.data() + i)) {
      i += 8;
      continue;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    // Every break is either a control byte below 0x20 or one of the
    // multi-byte sequences C2 85, E2 80 A8, E2 80 A9.
    if (b >= 0x20 && b != 0xC2 && b != 0xE2) {
      ++i;
      continue;
    }
    std::size_t j = i;
    char32_t c = next_cp(s, j);
    if (!is_line_break(c)) {
      i = j;
      continue;
    }
    fn(s.substr(start, i - start));
    if (c == '\r' && j < s.size() && s[j] == '\n') ++j;
    start = i = j;
  }
  if (start < s.size()) fn(s.substr(start));
}

// Splits at runs of whitespace, dropping empty pieces.
std::vector<std::string_view> split_whitespace(std::string_view s);

}  // namespace tolvane::text
