// Dates in workbooks: serial day numbers under date formats, and ISO 8601
// texts in cells typed as dates.
#pragma once

#include <optional>
#include <string_view>

#include "converters/xlsx/value.hpp"

namespace tolvane::converters::xlsx {

// The value that a number shown with a date or time format stands for, the
// way mainstream readers type it: a time of day below 1, else a date-time
// counted from 30 December 1899 (or 1 January 1904 when the workbook uses
// the 1904 system). Day 60 of the 1900 system is the fictitious 29 February
// 1900 that Excel keeps for compatibility, and the days before it are one
// later than a plain count gives. The fraction of a day is rounded to the
// millisecond first. nullopt when the date falls outside years 1 to 9999
// (the caller then keeps the plain number).
std::optional<Value> date_from_serial(double serial, bool date1904);

// Elapsed time under formats such as [h]:mm:ss, rounded to the millisecond;
// nullopt when it is too large to be a duration.
std::optional<Value> duration_from_serial(double serial);

// A cell of type "d" stores ISO 8601: a date alone gives a Date, a time
// alone a Time, both a DateTime. Trailing text (a zone) is ignored, as
// mainstream readers do. nullopt when the text is not such a date.
std::optional<Value> parse_iso8601(std::string_view s);

}  // namespace tolvane::converters::xlsx
