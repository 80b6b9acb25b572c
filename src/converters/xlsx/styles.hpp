// Cell styles, read only for what they say about numbers: whether a number
// is shown as a date or time, as elapsed time, or as a plain number.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ooxml/package.hpp"

namespace tolvane::converters::xlsx {

enum class NumberKind : std::uint8_t { kNumber, kDate, kDuration };

// What a number format code shows. Only the first section counts (the one
// for positive numbers); quoted text, escaped characters, padding and fill
// characters and bracketed parts are not tokens, except the elapsed-time
// brackets [h], [mm], [ss], which make it a duration.
NumberKind classify_format_code(std::string_view code);

// The built-in formats that Excel numbers without writing their code.
NumberKind builtin_format_kind(std::uint32_t id);

class Styles {
 public:
  Styles() = default;
  // Reads the styles part; a missing part leaves every style a plain number.
  Styles(const ooxml::Package& package, std::string_view part);
  // The kind of the cell format with this index (a cell's "s" attribute);
  // an index with no format is a plain number.
  NumberKind kind(std::uint32_t style) const {
    return style < kinds_.size() ? kinds_[style] : NumberKind::kNumber;
  }

 private:
  std::vector<NumberKind> kinds_;
};

}  // namespace tolvane::converters::xlsx
