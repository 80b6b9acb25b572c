// What the spreadsheet converter shares with the other readings of
// workbooks (the lenient reading of .xlsx files, the .xls reading): cell
// values and their text, cell references, serial dates and the escapes of
// stored text. Everything else in this folder is the converter's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converters/xlsx/value.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::xlsx {

// ---- Cell values -------------------------------------------------------------

// The value as text, without interpretation: an absent value is empty,
// booleans are VERDADERO and FALSO, dates are ISO-like, floating-point
// numbers are integral digits or their shortest exact form, text is as
// stored. May return a view of `scratch` or of the value's own text.
std::string_view valor(const Value& v, std::string& scratch);
inline std::string valor(const Value& v) {
  std::string scratch;
  return std::string(valor(v, scratch));
}

// ---- Cell references ---------------------------------------------------------

// Excel's limits: cell references beyond them are refused as damage.
inline constexpr std::uint32_t kMaxColumns = 16'384;
inline constexpr std::uint32_t kMaxRows = 1'048'576;

// "A1" → column 0, row 0; letters in either case. False for a reference
// that is malformed or outside Excel's limits.
bool parse_cell_reference(std::string_view ref, std::uint32_t& column, std::uint32_t& row);

// "AB" for column index 27.
std::string column_name(std::uint32_t column);

// ---- Serial dates ------------------------------------------------------------

// How a reading turns a serial number into a date and time of day. Each
// reading keeps the one its users have always seen.
enum class DateRounding {
  // The converter's own typing: the fraction of the day rounded to the
  // millisecond, half to even. Day 60 of the 1900 system is the fictitious
  // 29 February 1900 that Excel keeps for compatibility, and the days
  // before it are one later than a plain count gives. Serials from -4e6 to
  // 4e6 days, whose date falls in years 1 to 9999, are dates.
  kMillisecond,
  // The lenient reading's: the whole serial rounded to the second, half
  // away from zero. Whole days below 60 of the 1900 system are one later
  // than a plain count gives, and there is no 29 February 1900. Only serials
  // from 0 (1899-12-30) to 2958465 (9999-12-31) are dates.
  kSecond,
};

// The date and time of day that a serial number under a date format stands
// for, counted from 30 December 1899 (or 1 January 1904 when the workbook
// uses the 1904 system); nullopt outside the range of dates.
std::optional<DateTime> serial_date_time(double serial, bool date1904, DateRounding rounding);

// The value that a number shown with a date or time format stands for, the
// way mainstream readers type it: a time of day below 1, else the date-time
// of serial_date_time, rounded to the millisecond. nullopt when it is no
// date (the caller then keeps the plain number).
std::optional<Value> date_from_serial(double serial, bool date1904);

// ---- Stored text -------------------------------------------------------------

// What an escape of a UTF-16 surrogate ("_xD83D_") becomes.
enum class Surrogates {
  // A pair of escapes joined into its character; a surrogate that is not
  // part of a pair becomes U+FFFD.
  kJoin,
  // Every such escape kept as the text it is.
  kKeepEscaped,
};

// Appends s with every _xHHHH_ escape turned into its character ("_x000D_"
// is a carriage return, "_x005F_" a literal underscore, so "_x005F_x000D_"
// stays the text "_x000D_").
void append_unescaped(std::string& out, std::string_view s, Surrogates surrogates = Surrogates::kJoin);

// With the reader on the start of an <si> or <is> element, appends the
// element's text and leaves the reader on its end: the runs of rich text
// joined, phonetic runs (<rPh>) left out, escapes decoded. `scratch` is
// the caller's, reused from one element to the next.
void read_rich_text(io::XmlStreamReader& r, std::string& out, std::string& scratch,
                    Surrogates surrogates = Surrogates::kJoin);

}  // namespace tolvane::converters::xlsx
