// The typed value of one worksheet cell, as the workbook reader gives it.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "text/unicode.hpp"

namespace tolvane::converters::xlsx {

// A date and a time of day, already rounded to the millisecond.
struct DateTime {
  int year = 1900, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  bool operator==(const DateTime&) const = default;
};

// A calendar date with no time of day (ISO dates stored without one).
struct Date {
  int year = 1900, month = 1, day = 1;
  bool operator==(const Date&) const = default;
};

// A time of day with no date (a number below 1 under a time format).
struct Time {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  bool operator==(const Time&) const = default;
};

// Elapsed time under formats such as [h]:mm, in whole milliseconds.
struct Duration {
  std::int64_t milliseconds = 0;
  bool operator==(const Duration&) const = default;
};

// Text stored in the cell (shared, inline, a formula's text result or an
// error value such as #N/A). The view stays valid until the reader moves on
// to the next row.
struct Text {
  std::string_view text;
  bool operator==(const Text&) const = default;
};

// A number whose stored literal is an integer, kept as its canonical digits
// ("-" then digits without leading zeros) so that no length is too long.
struct WholeNumber {
  std::string_view digits;
  bool operator==(const WholeNumber&) const = default;
};

// A stored text trimmed of whitespace at both ends. Nearly every stored
// text begins and ends with a printable ASCII character, and then there is
// nothing to decode: this runs once per cell of sheets of millions.
inline std::string_view trimmed(std::string_view s) {
  const auto printable = [](char c) { return static_cast<unsigned char>(c) - 0x21u < 0x5Eu; };
  if (!s.empty() && printable(s.front()) && printable(s.back())) return s;
  return text::trim(s);
}

// monostate is an absent value: an empty cell, a gap, or a formula without
// a stored result.
using Value = std::variant<std::monostate, Text, WholeNumber, double, bool, DateTime, Date, Time,
                           Duration>;

}  // namespace tolvane::converters::xlsx
