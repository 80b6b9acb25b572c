// Dates in workbooks beside the serial dates of spreadsheet.hpp: elapsed
// time, and ISO 8601 texts in cells typed as dates.
#pragma once

#include <optional>
#include <string_view>

#include "converters/xlsx/spreadsheet.hpp"
#include "converters/xlsx/value.hpp"

namespace tolvane::converters::xlsx {

// Elapsed time under formats such as [h]:mm:ss, rounded to the millisecond;
// nullopt when it is too large to be a duration.
std::optional<Value> duration_from_serial(double serial);

// A cell of type "d" stores ISO 8601: a date alone gives a Date, a time
// alone a Time, both a DateTime. Trailing text (a zone) is ignored, as
// mainstream readers do. nullopt when the text is not such a date.
std::optional<Value> parse_iso8601(std::string_view s);

}  // namespace tolvane::converters::xlsx
