// A worksheet's raw cells turned into typed values: shared strings looked
// up, numbers parsed, dates and durations recognised from the cell's number
// format, escapes decoded. Kept apart from the gathering of rows so that a
// large sheet can type its rows on the parsing thread (sheet_reader.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converters/xlsx/sheet_rows.hpp"
#include "converters/xlsx/shared_strings.hpp"
#include "converters/xlsx/styles.hpp"
#include "converters/xlsx/workbook.hpp"

namespace tolvane::converters::xlsx::detail {

// A row with its cells typed. The views in its values point into the
// parsed row it came from, the shared strings, or its own texts.
struct TypedRow {
  std::uint32_t index = 0;
  std::vector<Cell> cells;
  std::string texts;  // rewritten texts (canonical integers, decoded escapes)
};

class RowTyper {
 public:
  // The title names the sheet in the errors of its cells.
  RowTyper(const SharedStrings& strings, const Styles& styles, bool date1904, std::string title)
      : strings_(strings), styles_(styles), date1904_(date1904), title_(std::move(title)) {}

  // Types the cells of `row` into `out`, by ascending column; of two cells
  // in one column the later wins. Throws WorkbookError for a shared string
  // that does not exist.
  void type_row(const PendingRow& row, TypedRow& out);

 private:
  void add_cell(const PendingRow& row, const RawCell& c);
  Value typed(const RawCell& cell, std::string_view raw);
  std::string_view canonical_integer(std::string_view lit);
  std::string cell_name(std::uint32_t column) const;

  const SharedStrings& strings_;
  const Styles& styles_;
  bool date1904_;
  std::string title_;
  TypedRow* out_ = nullptr;  // the row being typed
  std::vector<std::size_t> order_;
};

}  // namespace tolvane::converters::xlsx::detail
