/*
 * Turns typed cell values into text. Each kind except Text is formatted by the Writer visitor,
 * which appends to the caller's string, while a Text is passed on as a view so that it is not
 * copied. Dates and times whose fields fit their digit widths are laid out in a stack buffer; the
 * others take a slower path through append_padded, and both paths give the same layout. A table
 * cell takes non-text values straight from Writer, and a Text is trimmed and then escaped for
 * Markdown.
 */
#include "converters/xlsx/cells.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "markdown/table.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::xlsx {

namespace {

// The width is a minimum for the digits alone: the sign comes on top of it, so -5 at width 2 gives
// "-05", and 123 at width 2 is written whole.
void append_padded(std::string& out, std::int64_t v, int width) {
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v < 0 ? -v : v);
  (void)ec;
  if (v < 0) out += '-';
  for (int n = static_cast<int>(p - buf); n < width; ++n) out += '0';
  out.append(buf, p);
}

// Writes v (0 to 10^width - 1) as exactly `width` digits at p.
void put_digits(char* p, unsigned v, int width) {
  // Filled from the last digit backwards, which supplies the leading zeros: 7 at width 2 gives
  // "07". A value too large for the width would lose its leading digits, so callers test with
  // usual_date or usual_time first.
  for (int k = width - 1; k >= 0; --k) {
    p[k] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

// Dates and times fill two columns of a typical sheet, row after row: the
// usual ones are laid out in a small buffer and appended at once.
bool usual_date(int y, int m, int d) {
  // These limits are what four and two digits can hold, not a calendar check: month 99 passes
  // here.
  return y >= 0 && y <= 9999 && m >= 0 && m <= 99 && d >= 0 && d <= 99;
}
bool usual_time(std::int64_t h, int mi, int s) {
  return h >= 0 && h <= 99 && mi >= 0 && mi <= 99 && s >= 0 && s <= 99;
}
char* put_date(char* p, int y, int m, int d) {
  put_digits(p, static_cast<unsigned>(y), 4);
  p[4] = '-';
  put_digits(p + 5, static_cast<unsigned>(m), 2);
  p[7] = '-';
  put_digits(p + 8, static_cast<unsigned>(d), 2);
  return p + 10;
}
// Returns the end of what was written, 5 characters without seconds and 8 with them. The callers
// size their buffers by this: 8 for a time, 10 + 1 + 8 = 19 for a date, a space and a time.
char* put_time(char* p, std::int64_t h, int mi, int s, bool seconds) {
  put_digits(p, static_cast<unsigned>(h), 2);
  p[2] = ':';
  put_digits(p + 3, static_cast<unsigned>(mi), 2);
  if (!seconds) return p + 5;
  p[5] = ':';
  put_digits(p + 6, static_cast<unsigned>(s), 2);
  return p + 8;
}

void append_date(std::string& out, int y, int m, int d) {
  if (usual_date(y, m, d)) {
    char buf[10];
    out.append(buf, put_date(buf, y, m, d));
    return;
  }
  append_padded(out, y, 4);
  out += '-';
  append_padded(out, m, 2);
  out += '-';
  append_padded(out, d, 2);
}

// Hours above 99, which a long duration can reach, take the slow path and keep all their digits,
// as in "100:00:00".
void append_time(std::string& out, std::int64_t h, int mi, int s, bool seconds) {
  if (usual_time(h, mi, s)) {
    char buf[8];
    out.append(buf, put_time(buf, h, mi, s, seconds));
    return;
  }
  append_padded(out, h, 2);
  out += ':';
  append_padded(out, mi, 2);
  if (!seconds) return;
  out += ':';
  append_padded(out, s, 2);
}

// Appends without clearing, so a value can go directly behind text already in the string. An empty
// cell (monostate) adds nothing.
struct Writer {
  std::string& out;

  void operator()(std::monostate) const {}
  void operator()(const Text&) const {}  // handled by the caller, without a copy
  void operator()(const WholeNumber& w) const { out += w.digits; }
  void operator()(double x) const {
    // Whole numbers lose the ".0" that append_shortest would add: 3.0 gives "3". The magnitude
    // limit also keeps the cast within int64; 1e15 itself goes to append_shortest and gives
    // "1000000000000000.0".
    if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15) {
      append_padded(out, static_cast<std::int64_t>(x), 1);  // -0.0 gives 0
    } else {
      append_shortest(out, x);
    }
  }
  void operator()(bool b) const { out += b ? "VERDADERO" : "FALSO"; }
  void operator()(const DateTime& t) const {
    if (usual_date(t.year, t.month, t.day) && usual_time(t.hour, t.minute, t.second)) {
      char buf[19];
      char* p = put_date(buf, t.year, t.month, t.day);
      // Midnight is written as the date alone, and seconds appear only when they are not zero:
      // 14:30:00 gives "14:30". Milliseconds take no part in the test or in the output.
      if (t.hour != 0 || t.minute != 0 || t.second != 0) {
        *p++ = ' ';
        p = put_time(p, t.hour, t.minute, t.second, t.second != 0);
      }
      out.append(buf, p);
      return;
    }
    append_date(out, t.year, t.month, t.day);
    if (t.hour == 0 && t.minute == 0 && t.second == 0) return;
    out += ' ';
    append_time(out, t.hour, t.minute, t.second, t.second != 0);
  }
  void operator()(const Date& d) const { append_date(out, d.year, d.month, d.day); }
  void operator()(const Time& t) const { append_time(out, t.hour, t.minute, t.second, true); }
  // Elapsed time as hours, minutes and seconds, like [h]:mm:ss shows it.
  void operator()(const Duration& d) const {
    std::int64_t ms = d.milliseconds;
    if (ms < 0) {
      out += '-';
      ms = -ms;
    }
    std::int64_t s = ms / 1000;
    // Hours are not wrapped at 24: 90,061,000 ms is 90,061 s and gives "25:01:01". What is left
    // below a second is dropped.
    append_time(out, s / 3600, static_cast<int>(s / 60 % 60), static_cast<int>(s % 60), true);
  }
};

}  // namespace

void append_shortest(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "nan";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "inf";
    return;
  }
  // The shortest scientific form, "-d.ddde+XX", taken apart in place:
  // floating-point columns are written row after row.
  char buf[64];
  // Without a precision argument, to_chars gives the fewest digits that read back as the same
  // double: 1234.5 becomes "1.2345e+03".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  (void)ec;
  const char* p = buf;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  const char* e = std::find(p, static_cast<const char*>(end), 'e');
  int exponent = 0;
  // to_chars puts a sign after the 'e' even for positive exponents, so the exponent's digits start
  // at e + 2.
  const bool negative_exponent = e[1] == '-';
  for (const char* q = e + 2; q < end; ++q) exponent = exponent * 10 + (*q - '0');
  if (negative_exponent) exponent = -exponent;
  // The significant digits, without the point.
  char digit_buf[32];
  std::size_t n = 0;
  for (const char* q = p; q < e; ++q)
    if (*q != '.') digit_buf[n++] = *q;
  const std::string_view digits(digit_buf, n);
  if (exponent >= -4 && exponent < 16) {
    // 0.05 arrives as digits "5" with exponent -2: one zero after "0." and then the digit.
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      auto whole = static_cast<std::size_t>(exponent) + 1;
      // 1200.0 has digits "12" and exponent 3, so whole is 4 and two zeros are added before ".0".
      // With more digits than whole, the point falls inside them: "12345" with exponent 3 gives
      // "1234.5".
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, whole);
        out += '.';
        out += digits.substr(whole);
      }
    }
    return;
  }
  // Scientific form has a point only when there is more than one digit: "1e+16", but "1.5e-07".
  out += digits.front();
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  append_padded(out, exponent < 0 ? -exponent : exponent, 2);
}

// For a Text the result is the value's own view and scratch is left alone. Otherwise it points
// into scratch and lasts only until that string is next changed.
std::string_view valor(const Value& v, std::string& scratch) {
  if (const Text* t = std::get_if<Text>(&v)) return t->text;
  scratch.clear();
  std::visit(Writer{scratch}, v);
  return scratch;
}

void append_table_cell(std::string& out, const Value& v, std::string& scratch) {
  // Numbers, truth values, dates and times are written as digits, signs,
  // points, colons, letters and single inner spaces: nothing to trim or
  // escape, so they go straight in.
  if (!std::holds_alternative<Text>(v)) {
    std::visit(Writer{out}, v);
    return;
  }
  markdown::append_cell_text<markdown::kLiteralCell>(out, trimmed(valor(v, scratch)));
}

}  // namespace tolvane::converters::xlsx
