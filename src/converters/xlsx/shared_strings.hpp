// Cell texts: the shared-string table, rich and inline text, and the
// _xHHHH_ escapes with which workbooks store characters XML cannot hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converters/xlsx/spreadsheet.hpp"
#include "ooxml/package.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::xlsx {

// How a part's XML is read: by the dedicated scanner, with libxml2 taking
// over whatever the scanner does not vouch for, or by libxml2 alone (which
// the tests hold the scanner against).
enum class SheetParsing { kScanner, kLibxml2 };

// read_rich_text, the text of one <si> or <is> element, is in
// spreadsheet.hpp.

class SharedStrings {
 public:
  SharedStrings() = default;
  // Reads the whole table; a missing part gives an empty one. Read like a
  // sheet: by the dedicated scanner, libxml2 reading the part again when
  // the scanner gives it up, or by libxml2 alone.
  SharedStrings(const ooxml::Package& package, std::string_view part,
                SheetParsing parsing = SheetParsing::kScanner);

  std::size_t size() const { return ends_.size(); }
  // The string at an index, or nullopt past the end of the table.
  std::optional<std::string_view> at(std::size_t index) const {
    if (index >= ends_.size()) return std::nullopt;
    std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(arena_).substr(begin, ends_[index] - begin);
  }

 private:
  // False when the scanner gave the part up.
  bool scan(const io::ZipArchive& zip, const std::string& member);

  // All strings one after the other: a table of a million short strings
  // costs its text and one offset each.
  std::string arena_;
  std::vector<std::size_t> ends_;
};

}  // namespace tolvane::converters::xlsx
