/*
 * Turns spreadsheet serial numbers and ISO 8601 texts into date, time and duration values, with
 * nullopt for input that is refused. A serial is first checked by in_range, then cut by split into
 * a whole day and a time of day, and calendar maps the day to a date through a day count from
 * 1970-01-01. The DateRounding mode decides the accepted range, the rounding step and the
 * treatment of early 1900, so it must be the same in all three steps.
 */
#include "converters/xlsx/dates.hpp"

#include <cmath>
#include <cstdint>

namespace tolvane::converters::xlsx {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day is the last day of its year; January and
  // February belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // falls in era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The 153 days of five months from March on give the month's offset: for May, (153 * 2 + 2) / 5
  // = 61, which is March's 31 plus April's 30.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365. Day 1460, the leap day that closes year 3,
  // gives 1459 / 365 = 3 instead of 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table, so it must be 1 to 12 before this is called.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Expects a count that is not negative. Hours take all that remains and stay below 24 only when ms
// is less than a day.
void split_ms(std::int64_t ms, int& h, int& mi, int& s, int& milli) {
  milli = static_cast<int>(ms % 1000);
  ms /= 1000;
  s = static_cast<int>(ms % 60);
  ms /= 60;
  mi = static_cast<int>(ms % 60);
  h = static_cast<int>(ms / 60);
}

// A date far outside what a double can count in days is refused before any
// integer conversion.
constexpr double kMaxSerialDays = 4e6;
// 9999-12-31, the last day the lenient reading takes for a date.
constexpr double kLastSerialDay = 2958465.0;

// A serial number as whole days and the time of day in milliseconds.
struct DayAndTime {
  std::int64_t day = 0;
  std::int64_t ms = 0;
  bool carried = false;  // the time of day rounded up to a whole day
};

DayAndTime split(double serial, DateRounding rounding) {
  DayAndTime out;
  if (rounding == DateRounding::kSecond) {
    // The whole serial is rounded at once, so a carry reaches the day by itself: 1.999999 is
    // 172799.9136 s, rounds to 172800 and gives day 2 at midnight. Negative serials do not get
    // this far in this mode.
    const long long total = std::llround(serial * 86400.0);
    out.day = total / 86400;
    out.ms = total % 86400 * 1000;
    return out;
  }
  // Rounding down keeps the time of day positive for negative serials: -0.25 is day -1 at 18:00.
  const double whole = std::floor(serial);
  // Rounded half to even, like the readers whose typing users know.
  out.ms = static_cast<std::int64_t>(std::nearbyint((serial - whole) * 86400.0 * 1000.0));
  out.day = static_cast<std::int64_t>(whole);
  // A fraction just short of 1 can round to a full 86,400,000 ms, which would show as hour 24; it
  // becomes midnight of the next day.
  if (out.ms >= kMsPerDay) {
    out.day += out.ms / kMsPerDay;
    out.ms %= kMsPerDay;
    out.carried = true;
  }
  return out;
}

bool in_range(double serial, DateRounding rounding) {
  if (!std::isfinite(serial)) return false;
  if (rounding == DateRounding::kSecond) return serial >= 0 && serial <= kLastSerialDay;
  return std::fabs(serial) <= kMaxSerialDays;
}

// The date of a split serial.
std::optional<DateTime> calendar(double serial, const DayAndTime& at, bool date1904, DateRounding rounding) {
  DateTime dt;
  split_ms(at.ms, dt.hour, dt.minute, dt.second, dt.millisecond);
  std::int64_t day = at.day;
  if (!date1904) {
    if (rounding == DateRounding::kMillisecond) {
      // Serial 60 is answered directly, since the day arithmetic cannot produce 29 February 1900.
      // The test on serial leaves out a value just under 60 that was rounded up to day 60; the
      // shift below makes that one 1 March.
      if (day == 60 && serial >= 60) {
        dt.year = 1900;
        dt.month = 2;
        dt.day = 29;
        return dt;
      }
      // Excel counts a 29 February 1900 that never was: before it, its
      // serial numbers are one behind the calendar.
      if (serial > 0 && serial < 60) day += 1;
    } else if (day < 60) {
      // In this mode day 0 is shifted too and gives 1899-12-31.
      day += 1;
    }
  }
  // Starting at 30 December makes up for the extra day in serials from 61 on: 61 gives 1900-03-01,
  // and 59, shifted to 60, gives 1900-02-28.
  const std::int64_t epoch = date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
  std::int64_t y;
  unsigned m, d;
  civil_from_days(epoch + day, y, m, d);
  // kMaxSerialDays reaches past year 9999, so the final limit on years is set here.
  if (y < 1 || y > 9999) return std::nullopt;
  dt.year = static_cast<int>(y);
  dt.month = static_cast<int>(m);
  dt.day = static_cast<int>(d);
  return dt;
}

}  // namespace

std::optional<DateTime> serial_date_time(double serial, bool date1904, DateRounding rounding) {
  if (!in_range(serial, rounding)) return std::nullopt;
  return calendar(serial, split(serial, rounding), date1904, rounding);
}

std::optional<Value> date_from_serial(double serial, bool date1904) {
  constexpr DateRounding kRounding = DateRounding::kMillisecond;
  if (!in_range(serial, kRounding)) return std::nullopt;
  const DayAndTime at = split(serial, kRounding);
  // A serial from 0 up to 1 has no date part: 0.75 is the time 18:00:00. One that rounded up to a
  // full day is left to calendar instead.
  if (!at.carried && serial >= 0 && serial < 1) {
    Time t;
    split_ms(at.ms, t.hour, t.minute, t.second, t.millisecond);
    return t;
  }
  auto dt = calendar(serial, at, date1904, kRounding);
  if (!dt) return std::nullopt;
  return *dt;
}

std::optional<Value> duration_from_serial(double serial) {
  // The limit keeps the product, at most 8.64e16 ms, well inside int64. Negative durations are
  // accepted.
  if (!std::isfinite(serial) || std::fabs(serial) > 1e9) return std::nullopt;
  return Duration{static_cast<std::int64_t>(std::nearbyint(serial * 86400.0 * 1000.0))};
}

// Reads an optional date, an optional "T" and an optional time from left to right. The digits
// helper moves i only when it succeeds, but a chain of calls may stop halfway, so i is put back to
// where the chain began.
std::optional<Value> parse_iso8601(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&](std::size_t n, int& out) {
    if (i + n > s.size()) return false;
    int v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    i += n;
    return true;
  };
  auto lit = [&](char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  bool has_date = false, has_time = false;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, milli = 0;
  std::size_t start = i;
  if (digits(4, y) && lit('-') && digits(2, mo) && lit('-') && digits(2, d)) {
    has_date = true;
  } else {
    i = start;
  }
  lit('T');
  start = i;
  if (digits(2, h) && lit(':') && digits(2, mi)) {
    has_time = true;
    std::size_t after_minutes = i;
    // Seconds are optional: if no two digits follow the colon, the time ends after the minutes.
    if (lit(':') && digits(2, sec)) {
      if (lit('.') && i < s.size() && s[i] >= '0' && s[i] <= '9') {
        int scale = 100;
        // The first three decimals weigh 100, 10 and 1, so ".25" gives 250 ms. Later digits are
        // cut off, not rounded.
        for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '9'; ++k, ++i) {
          milli += (s[i] - '0') * scale;
          scale /= 10;
        }
      }
    } else {
      i = after_minutes;
      sec = 0;
    }
  } else {
    i = start;
  }
  // The month is tested before days_in_month uses it as an index.
  if (has_date && (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || y < 1)) return std::nullopt;
  // A time out of range, 24:00 included, refuses the whole text even when its date is valid.
  if (has_time && (h > 23 || mi > 59 || sec > 59)) return std::nullopt;
  if (has_date && has_time) return DateTime{y, mo, d, h, mi, sec, milli};
  if (has_date) return Date{y, mo, d};
  if (has_time) return Time{h, mi, sec, milli};
  return std::nullopt;
}

}  // namespace tolvane::converters::xlsx
