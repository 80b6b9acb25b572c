/*
 * Checks, repairs, measures, trims, splits and lower-cases UTF-8 text, and answers character-class
 * questions for code points beyond ASCII. The checking and repairing functions accept arbitrary
 * bytes and share one scanner for well-formed sequences. The trimming and splitting functions
 * decode without bounds checks, so their input must already be valid. ASCII is handled by short
 * paths where possible, and ICU is asked only for the rest. Functions that return string_view
 * point into the caller's text, which must outlive the result.
 */
#include "text/unicode.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace tolvane::text {

namespace detail {

// Meant for code points from 0x80 up. U+001C..U+001F do not have White_Space, so is_space has to
// settle those before it gets here.
bool is_space_slow(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool is_letter_slow(char32_t c) {
  // The macro yields a single bit for the character's general category, so one AND tests all the
  // letter categories together.
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool is_number_slow(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

bool is_decimal_digit_slow(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_ND_MASK) != 0;
}

}  // namespace detail

// Picks the length by range and does not reject surrogates or values above U+10FFFF, so the caller
// must pass a real code point. U+2028 takes the three-byte branch and gives E2 80 A8.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

// Length of the well-formed sequence that starts at s[i], or 0 when the byte
// there does not start one (Unicode's table of well-formed byte sequences).
std::size_t valid_sequence_length(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) -> unsigned {
    // Past the end this yields 0x100, a value outside every byte range below, so a truncated
    // sequence fails without separate length checks.
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100u;
  };
  const unsigned b0 = at(i);
  if (b0 < 0x80) return 1;
  const auto cont = [](unsigned b, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return b >= lo && b <= hi;
  };
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(at(i + 1)) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    // The second byte carries the special limits: after E0 it starts at A0 to exclude overlong
    // forms, and after ED it ends at 9F to exclude surrogates.
    unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
    unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
    return cont(at(i + 1), lo, hi) && cont(at(i + 2)) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    // In the same way, F0 needs at least 90 to exclude overlong forms, and F4 at most 8F to stay
    // within U+10FFFF.
    unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return cont(at(i + 1), lo, hi) && cont(at(i + 2)) && cont(at(i + 3)) ? 4 : 0;
  }
  return 0;
}

// Skips a run of ASCII bytes eight at a time; most text is mostly ASCII.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
  while (i + 8 <= s.size()) {
    std::uint64_t w;
    // Copying avoids an unaligned read. The mask tests the top bit of all eight bytes, so byte
    // order does not matter; the loop below then finds the exact position.
    __builtin_memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (true) {
    i = skip_ascii(bytes, i);
    if (i >= bytes.size()) return true;
    std::size_t n = valid_sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
}

std::string repair_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t j = skip_ascii(bytes, i);
    out.append(bytes.substr(i, j - i));
    i = j;
    if (i >= bytes.size()) break;
    std::size_t n = valid_sequence_length(bytes, i);
    if (n == 0) {
      append_utf8(out, kReplacementChar);
      // Only one byte is skipped, so the following bytes are examined afresh. E2 82 41 becomes two
      // replacement characters and then "A".
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string escape_controls(std::string_view bytes) {
  // Repairing comes first because next_cp requires valid UTF-8.
  const std::string text = repair_utf8(bytes);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_cp(text, i);
    if (!(c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)) {
      out.append(text, start, i - start);
      continue;
    }
    char escape[8];
    if (c == '\n') std::snprintf(escape, sizeof escape, "\\n");
    else if (c == '\r') std::snprintf(escape, sizeof escape, "\\r");
    else if (c == '\t') std::snprintf(escape, sizeof escape, "\\t");
    else if (c < 0x100) std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
    else std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
    out += escape;
  }
  return out;
}

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  // Counts the bytes that are not of the form 10xxxxxx, since each code point has exactly one such
  // byte.
  for (char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0u) != 0x80u;
  return n;
}

std::string_view trim_left(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Most texts start with an ASCII character: no decoding for those.
    if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {
      if (!detail::ascii_is_space(b)) break;
      ++i;
      continue;
    }
    // Decodes with a copy of the offset, so i stays in front of the first character that is not a
    // space.
    std::size_t j = i;
    if (!is_space(next_cp(s, j))) break;
    i = j;
  }
  return s.substr(i);
}

std::string_view trim_right(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0) {
    // In valid UTF-8 a byte below 0x80 is a whole character, so it can be judged without stepping
    // back to a lead byte.
    if (const auto b = static_cast<unsigned char>(s[i - 1]); b < 0x80) {
      if (!detail::ascii_is_space(b)) break;
      --i;
      continue;
    }
    std::size_t j = i;
    if (!is_space(prev_cp(s, j))) break;
    i = j;
  }
  return s.substr(0, i);
}

std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

bool is_blank(std::string_view s) { return trim_left(s).empty(); }

std::string to_lower(std::string_view s) {
  // ASCII text needs no trip through ICU.
  if (skip_ascii(s, 0) == s.size()) {
    std::string out(s);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
  }
  std::string out;
  // The sink appends ICU's output to the string, which may grow past the size hint when a
  // character's lower case is longer.
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
  UErrorCode err = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())),
                            sink, nullptr, err);
  if (U_FAILURE(err)) throw std::runtime_error(u_errorName(err));
  return out;
}

std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  for_each_line(s, [&](std::string_view l) { lines.push_back(l); });
  return lines;
}

// Each round skips a run of whitespace and then takes everything up to the next one: " a  b" gives
// "a" from 1 to 2 and "b" from 4 to 5. Trailing whitespace ends the loop without adding an empty
// piece.
std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size()) {
      std::size_t k = j;
      if (!is_space(next_cp(s, k))) break;
      j = k;
    }
    if (j >= s.size()) break;
    std::size_t start = j;
    while (j < s.size()) {
      std::size_t k = j;
      if (is_space(next_cp(s, k))) break;
      j = k;
    }
    out.push_back(s.substr(start, j - start));
    i = j;
  }
  return out;
}

}  // namespace tolvane::text
