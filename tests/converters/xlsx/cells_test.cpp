// Cell values to text, and text to table cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "converters/xlsx/cells.hpp"
#include "converters/xlsx/dates.hpp"
#include "converters/xlsx/styles.hpp"

namespace x = tolvane::converters::xlsx;

namespace {

// A value and the exact text expected for it.
struct ValueCase {
  x::Value value;
  std::string text;
};

TEST(CellValue, WritesEachKindWithoutInterpretingIt) {
  // Whole numbers are held as digits, so their length has no limit set by an integer type. A
  // DateTime drops its time at midnight and its seconds when they are zero, while a Time shows
  // seconds even then. Durations are in milliseconds and their hours do not wrap into days: 26 *
  // 3600 + 3 * 60 + 4 seconds give 26:03:04. Years are padded to four digits, with the sign in
  // front.
  const ValueCase cases[] = {
      {std::monostate{}, ""},
      {true, "VERDADERO"},
      {false, "FALSO"},
      {x::Text{"N/A"}, "N/A"},
      {x::Text{"  con espacios  "}, "  con espacios  "},
      {x::WholeNumber{"-123456789012345678901234567890"}, "-123456789012345678901234567890"},
      {x::DateTime{2024, 1, 5, 14, 30, 0, 0}, "2024-01-05 14:30"},
      {x::DateTime{2024, 1, 5, 0, 0, 7, 0}, "2024-01-05 00:00:07"},
      {x::DateTime{2024, 1, 5, 0, 0, 0, 0}, "2024-01-05"},
      {x::DateTime{2024, 1, 5, 0, 0, 0, 400}, "2024-01-05"},  // fractions never show
      {x::DateTime{2024, 1, 5, 0, 5, 0, 0}, "2024-01-05 00:05"},
      {x::DateTime{33, 12, 31, 23, 59, 59, 999}, "0033-12-31 23:59:59"},
      {x::Date{2024, 1, 5}, "2024-01-05"},
      {x::Time{7, 5, 0, 0}, "07:05:00"},
      {x::Time{23, 59, 59, 900}, "23:59:59"},
      {x::Duration{(26 * 3600 + 3 * 60 + 4) * 1000LL + 250}, "26:03:04"},
      {x::Duration{-90 * 60 * 1000LL}, "-01:30:00"},
      {x::Duration{(123 * 3600 + 5) * 1000LL}, "123:00:05"},
      {x::DateTime{12345, 1, 5, 0, 0, 0, 0}, "12345-01-05"},
      {x::DateTime{-1, 1, 5, 10, 0, 0, 0}, "-0001-01-05 10:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(x::valor(c.value), c.text) << c.text;
    // Only stored text is trimmed or escaped in a table cell.
    if (!std::holds_alternative<x::Text>(c.value)) {
      EXPECT_EQ(x::celda(c.value), c.text) << c.text;
    }
  }
}

TEST(CellValue, FloatsAreIntegralDigitsOrTheirShortestExactForm) {
  // Integral values below 1e15 in size are written as bare digits, and negative zero loses its
  // sign. At 1e15 the text gains ".0", and from 1e16 it turns to an exponent. At the small end
  // 0.0001 is still positional and 1e-05 is not. Exponents have at least two digits.
  const std::pair<double, const char*> cases[] = {
      {3.0, "3"},
      {-42.0, "-42"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {12345.678, "12345.678"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e-05, "1e-05"},
      {1e-07, "1e-07"},
      {-2.5e-05, "-2.5e-05"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1000000000000000.0"},
      {-1234567890123456.0, "-1234567890123456.0"},
      {1e16, "1e+16"},
      {1.2345678901234568e+17, "1.2345678901234568e+17"},
      {1e100, "1e+100"},
      {1.5e-300, "1.5e-300"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto& [v, text] : cases) {
    EXPECT_EQ(x::valor(x::Value{v}), text) << text;
    EXPECT_EQ(x::celda(x::Value{v}), text) << text;
  }
}

TEST(CellText, TrimsEscapesAndKeepsTheRowOnOneLine) {
  // A run of line breaks, together with the whitespace around it, becomes a single " <br> ".
  // Backslashes are escaped as well as bars, so the two characters \| come out as four, \\\|. Some
  // literals are split in two because a hex escape takes in every hex digit that follows: without
  // the split, the d of "dos" would become part of \x1c.
  const std::pair<const char*, const char*> cases[] = {
      {"N/A", "N/A"},
      {"   ", ""},
      {"\t a b \n", "a b"},
      {"a|b", "a\\|b"},
      {"C:\\datos\\x", "C:\\\\datos\\\\x"},
      {"\\|", "\\\\\\|"},
      {"uno\n\ndos", "uno <br> dos"},
      {"uno  \r\n \r\n\t dos", "uno <br> dos"},
      {"uno\rdos", "uno <br> dos"},            // a carriage return alone
      {"uno\vdos\fres", "uno <br> dos <br> res"},
      {"uno\x1c" "dos", "uno <br> dos"},
      {"uno\xc2\x85" "dos", "uno <br> dos"},    // U+0085
      {"uno \xe2\x80\xa8 dos", "uno <br> dos"},  // U+2028
      {"uno\xe2\x80\xa9" "dos", "uno <br> dos"}, // U+2029
      {"uno\t dos", "uno\t dos"},                // whitespace without a break stays
      {"a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"\xc2\xa0x\xc2\xa0", "x"},                // no-break spaces are trimmed
      {"_x_ *y*", "_x_ *y*"},                    // nothing else is escaped
      // Single spaces between words go in with the words; what follows
      // them is still escaped or still breaks the line.
      {"max_retry_count 1234", "max_retry_count 1234"},
      {"a | b \\ c", "a \\| b \\\\ c"},
      {"a |b\\ c", "a \\|b\\\\ c"},
      {"a  b", "a  b"},
      {"a \n b", "a <br> b"},
      {"a \xe2\x80\xa8" "b", "a <br> b"},
      {"a \xc3\xb1 b", "a \xc3\xb1 b"},
      {"a \x7f", "a \x7f"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(x::celda(x::Text{input}), expected) << input;
  // Values that are not text go through celda too: an empty one gives an empty cell.
  EXPECT_EQ(x::celda(std::monostate{}), "");
  EXPECT_EQ(x::celda(false), "FALSO");
}

// ---- Dates ----------------------------------------------------------------

x::Value date(double serial, bool d1904 = false) { return *x::date_from_serial(serial, d1904); }

// The helper date dereferences the result, so it serves only serials that must convert; refusals
// are checked on date_from_serial itself. Serial 60 is a day that never existed, so the days
// before and after it count from different starting points: 59 days after 31 December 1899 is 28
// February, and 61 days after 30 December is 1 March.
TEST(Dates, SerialNumbersOfThe1900System) {
  EXPECT_EQ(date(1), x::Value(x::DateTime{1900, 1, 1}));
  EXPECT_EQ(date(59), x::Value(x::DateTime{1900, 2, 28}));
  EXPECT_EQ(date(60), x::Value(x::DateTime{1900, 2, 29}));  // the day Excel invents
  EXPECT_EQ(date(60.5), x::Value(x::DateTime{1900, 2, 29, 12}));
  EXPECT_EQ(date(61), x::Value(x::DateTime{1900, 3, 1}));
  EXPECT_EQ(date(45296), x::Value(x::DateTime{2024, 1, 5}));
  // 14:30 is minute 870 of the day's 1440, added as a fraction of a day.
  EXPECT_EQ(date(45296 + (14 * 60 + 30) / 1440.0), x::Value(x::DateTime{2024, 1, 5, 14, 30}));
  EXPECT_EQ(date(2958465), x::Value(x::DateTime{9999, 12, 31}));
  // Negative serials count back from 30 December 1899.
  EXPECT_EQ(date(-1), x::Value(x::DateTime{1899, 12, 29}));
  // The first serial past the accepted range; the one before it, 9999-12-31, converts.
  EXPECT_FALSE(x::date_from_serial(2958466, false));  // year 10000
  EXPECT_FALSE(x::date_from_serial(1e300, false));
  EXPECT_FALSE(x::date_from_serial(std::nan(""), false));
}

TEST(Dates, BelowOneIsATimeOfDayAndFractionsRoundToTheMillisecond) {
  // Below one the result is a Time, with no date at all, rather than a DateTime on some base day.
  EXPECT_EQ(date(0), x::Value(x::Time{0, 0, 0, 0}));
  EXPECT_EQ(date(0.5), x::Value(x::Time{12, 0, 0, 0}));
  EXPECT_EQ(date((7 * 3600 + 5 * 60) / 86400.0), x::Value(x::Time{7, 5, 0, 0}));
  EXPECT_EQ(date(1.5 / 86400.0), x::Value(x::Time{0, 0, 1, 500}));
  // 0.4 ms before midnight rounds to midnight of the next day.
  EXPECT_EQ(date(45296 + (86400 - 0.0004) / 86400.0), x::Value(x::DateTime{2024, 1, 6}));
  // Rounding comes before the choice of type: this serial is below one, but it rounds up to a
  // whole day and so gives a DateTime, not a Time.
  EXPECT_EQ(date(1 - 0.0004 / 86400.0), x::Value(x::DateTime{1900, 1, 1}));
}

TEST(Dates, The1904SystemCountsFromItsOwnEpochWithNoFictitiousDay) {
  // Day 0 is 1 January 1904, so serial 1 is the 2nd.
  EXPECT_EQ(date(1, true), x::Value(x::DateTime{1904, 1, 2}));
  // The two systems lie 1462 days apart: 43831 here is 45293 in the 1900 system, three days before
  // the 45296 used above.
  EXPECT_EQ(date(43831, true), x::Value(x::DateTime{2024, 1, 2}));
  EXPECT_EQ(date(0.25, true), x::Value(x::Time{6, 0, 0, 0}));
}

// The two roundings of one serial: the converter's to the millisecond with
// the fictitious 29 February, the lenient reading's to the second without.
TEST(Dates, EachReadingKeepsItsOwnRounding) {
  struct Case {
    double serial;
    bool d1904;
    // The expected results of the millisecond and the second reading; no value means that the
    // serial is refused.
    std::optional<x::DateTime> ms, s;
  };
  using D = x::DateTime;
  // At 1.75 seconds past midnight one reading keeps 750 ms and the other rounds up to second 2.
  // Serial 60 is 29 February in the first and repeats 28 February in the second. Serial 0 also
  // differs by a day, though 0.5 gives noon on 31 December in both. The second reading refuses
  // negative serials and anything past the start of the last day, so 2958465 passes and 2958465.5
  // does not.
  const Case cases[] = {
      {45296.25, false, D{2024, 1, 5, 6}, D{2024, 1, 5, 6}},
      {45296 + 1.25 / 86400.0, false, D{2024, 1, 5, 0, 0, 1, 250}, D{2024, 1, 5, 0, 0, 1}},
      {45296 + 1.75 / 86400.0, false, D{2024, 1, 5, 0, 0, 1, 750}, D{2024, 1, 5, 0, 0, 2}},
      {59, false, D{1900, 2, 28}, D{1900, 2, 28}},
      {60, false, D{1900, 2, 29}, D{1900, 2, 28}},
      {61, false, D{1900, 3, 1}, D{1900, 3, 1}},
      {0, false, D{1899, 12, 30}, D{1899, 12, 31}},
      {0.5, false, D{1899, 12, 31, 12}, D{1899, 12, 31, 12}},
      {1, true, D{1904, 1, 2}, D{1904, 1, 2}},
      {2958465, false, D{9999, 12, 31}, D{9999, 12, 31}},
      {-1, false, D{1899, 12, 29}, std::nullopt},
      {2958465.5, false, D{9999, 12, 31, 12}, std::nullopt},
      {std::nan(""), false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    // Unlike date_from_serial, this gives a full date and time even for serials below one.
    EXPECT_EQ(x::serial_date_time(c.serial, c.d1904, x::DateRounding::kMillisecond), c.ms);
    EXPECT_EQ(x::serial_date_time(c.serial, c.d1904, x::DateRounding::kSecond), c.s);
  }
}

TEST(Dates, DurationsAndIsoTexts) {
  // One and a half days are 36 hours, or 129,600,000 ms.
  EXPECT_EQ(*x::duration_from_serial(1.5), x::Value(x::Duration{36 * 3600 * 1000LL}));
  EXPECT_FALSE(x::duration_from_serial(1e300));
  EXPECT_EQ(*x::parse_iso8601("2024-01-05T14:30:00"), x::Value(x::DateTime{2024, 1, 5, 14, 30}));
  // Of the six decimals, the 123 milliseconds remain.
  EXPECT_EQ(*x::parse_iso8601("2024-01-05T14:30:00.123456Z"),
            x::Value(x::DateTime{2024, 1, 5, 14, 30, 0, 123}));
  EXPECT_EQ(*x::parse_iso8601("2024-01-05T14:30"), x::Value(x::DateTime{2024, 1, 5, 14, 30}));
  // The shape of the text picks the type: a date alone gives a Date, a time alone a Time, and both
  // together a DateTime.
  EXPECT_EQ(*x::parse_iso8601("2024-01-05"), x::Value(x::Date{2024, 1, 5}));
  EXPECT_EQ(*x::parse_iso8601("07:05:00"), x::Value(x::Time{7, 5, 0, 0}));
  // The offset is accepted but not applied: shifting to UTC would give 23:00 on 28 February.
  EXPECT_EQ(*x::parse_iso8601("2024-02-29T00:00:00+01:00"), x::Value(x::DateTime{2024, 2, 29}));
  // 2023 is not a leap year, so the day is checked against the calendar and not just against 31.
  EXPECT_FALSE(x::parse_iso8601("2023-02-29"));
  EXPECT_FALSE(x::parse_iso8601("25:00"));
  EXPECT_FALSE(x::parse_iso8601("ayer"));
  EXPECT_FALSE(x::parse_iso8601(""));
}

TEST(FormatCodes, DateTokensCountOnlyOutsideQuotesBracketsAndEscapes) {
  using K = x::NumberKind;
  // The d in [Red], the one in quotes and those after a backslash or an underscore are not date
  // tokens, nor is the m after an asterisk. Brackets that hold only h, m or s, in either case,
  // mean elapsed time and make the format a duration. Other brackets, such as a colour or a
  // locale, leave the kind to the rest of the code.
  const std::pair<const char*, K> cases[] = {
      {"General", K::kNumber},
      {"0.00", K::kNumber},
      {"#,##0.00 [$€-C0A]", K::kNumber},
      {"@", K::kNumber},
      {"0.00E+00", K::kNumber},
      {"\"días\" 0", K::kNumber},
      {"0 \\d", K::kNumber},
      {"_d0", K::kNumber},
      {"*m0", K::kNumber},
      {"[Red]0", K::kNumber},
      {"0;[Red]dd", K::kNumber},  // only the first section counts
      {"yyyy-mm-dd", K::kDate},
      {"d/m/yyyy h:mm", K::kDate},
      {"hh:mm:ss AM/PM", K::kDate},
      {"[$-409]mmm-yy", K::kDate},
      {"[Blue]dd\" de \"mmmm", K::kDate},
      {"ss.0", K::kDate},
      {"[h]:mm", K::kDuration},
      {"[mm]:ss", K::kDuration},
      {"[ss].000", K::kDuration},
      {"[HH]:MM:SS", K::kDuration},
  };
  for (const auto& [code, kind] : cases) EXPECT_EQ(x::classify_format_code(code), kind) << code;
  // Built-in formats are known by id alone, with no code to read. Format 45 shows minutes and
  // seconds of a time of day, while 46 counts elapsed hours and so is a duration. Workbooks number
  // their own formats from 164, so that id falls back to a plain number here.
  EXPECT_EQ(x::builtin_format_kind(0), K::kNumber);
  EXPECT_EQ(x::builtin_format_kind(14), K::kDate);
  EXPECT_EQ(x::builtin_format_kind(22), K::kDate);
  EXPECT_EQ(x::builtin_format_kind(45), K::kDate);
  EXPECT_EQ(x::builtin_format_kind(46), K::kDuration);
  EXPECT_EQ(x::builtin_format_kind(49), K::kNumber);
  EXPECT_EQ(x::builtin_format_kind(164), K::kNumber);
}

}  // namespace
