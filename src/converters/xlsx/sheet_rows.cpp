// The events of a worksheet's XML turned into rows of raw cells (see
// sheet_rows.hpp). Only what lies inside <sheetData> in SpreadsheetML's main
// namespace counts; a cell without a reference takes the column after the
// previous one, and a reference outside Excel's limits is an error.
#include "converters/xlsx/sheet_rows.hpp"

#include <charconv>

#include "converters/xlsx/spreadsheet.hpp"
#include "converters/xlsx/workbook.hpp"

namespace tolvane::converters::xlsx::detail {

namespace {

CellType cell_type(std::string_view t) {
  if (t == "s") return CellType::kShared;
  if (t == "str") return CellType::kString;
  if (t == "inlineStr") return CellType::kInline;
  if (t == "b") return CellType::kBoolean;
  if (t == "e") return CellType::kError;
  if (t == "d") return CellType::kDate;
  if (t.empty() || t == "n") return CellType::kNumber;
  return CellType::kString;  // an unknown type: keep what is stored as text
}

}  // namespace

void RowCollector::bad_reference(std::string_view ref) const {
  throw WorkbookError("la hoja «" + title_ + "» tiene una referencia de celda no válida o fuera de "
                      "los límites de Excel («" + std::string(ref) + "»)");
}

void RowCollector::characters(std::string_view text) {
  if (value_depth_ >= 0 || (text_depth_ >= 0 && phonetic_depth_ < 0)) current().texts.append(text);
}

void RowCollector::start_element(std::string_view local, bool main, const std::vector<ScanAttr>& attrs) {
  ++depth_;
  if (!main) return;
  if (sheet_data_depth_ < 0) {
    if (local == "sheetData") sheet_data_depth_ = depth_;
    return;
  }
  if (local == "row" && depth_ == sheet_data_depth_ + 1) {
    start_row(attrs);
  } else if (local == "c" && in_row_ && depth_ == sheet_data_depth_ + 2) {
    start_cell(attrs);
  } else if (in_cell_) {
    RawCell& cell = current().cells.back();
    if (local == "v" && inline_depth_ < 0 && value_depth_ < 0) {
      cell.has_value = true;
      value_depth_ = depth_;
    } else if (local == "is" && inline_depth_ < 0 && value_depth_ < 0) {
      cell.has_value = true;
      cell.type = CellType::kInline;
      inline_depth_ = depth_;
    } else if (inline_depth_ >= 0) {
      if (local == "rPh" && phonetic_depth_ < 0) phonetic_depth_ = depth_;
      else if (local == "t" && text_depth_ < 0) text_depth_ = depth_;
    }
  }
}

void RowCollector::end_element() {
  const int d = depth_--;
  if (d == text_depth_) text_depth_ = -1;
  else if (d == phonetic_depth_) phonetic_depth_ = -1;
  else if (d == value_depth_) value_depth_ = -1;
  else if (d == inline_depth_) inline_depth_ = -1;
  else if (in_cell_ && d == sheet_data_depth_ + 2) end_cell();
  else if (in_row_ && d == sheet_data_depth_ + 1) end_row();
  else if (d == sheet_data_depth_) sheet_data_depth_ = -1;
}

inline void RowCollector::start_row(const std::vector<ScanAttr>& attrs) {
  std::uint32_t index = any_row_ ? last_row_ + 1 : 0;
  if (index >= kMaxRows) bad_reference(std::to_string(std::uint64_t{index} + 1));
  for (const ScanAttr& a : attrs) {
    if (a.qualified || a.local != "r") continue;
    std::string_view v = trimmed(a.value);
    std::uint32_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size() || n == 0 || n > kMaxRows)
      bad_reference(a.value);
    index = n - 1;
  }
  last_row_ = index;
  any_row_ = true;
  in_row_ = true;
  if (filled == pool.size()) pool.emplace_back();
  PendingRow& row = pool[filled];
  row.index = index;
  row.cells.clear();
  row.texts.clear();
}

inline void RowCollector::start_cell(const std::vector<ScanAttr>& attrs) {
  PendingRow& row = current();
  RawCell cell{row.cells.empty() ? 0 : row.cells.back().column + 1, 0, CellType::kNumber, false,
               row.texts.size(), row.texts.size()};
  bool has_ref = false;
  for (const ScanAttr& a : attrs) {
    if (a.qualified || a.local.size() != 1) continue;
    const char name = a.local[0];
    std::string_view value = a.value;
    if (name == 'r') {
      std::uint32_t column = 0, unused = 0;
      if (!parse_cell_reference(value, column, unused)) bad_reference(value);
      cell.column = column;
      has_ref = true;
    } else if (name == 's') {
      std::uint32_t st = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), st);
      cell.style = ec == std::errc() ? st : 0;
    } else if (name == 't') {
      cell.type = cell_type(value);
    }
  }
  if (!has_ref && cell.column >= kMaxColumns)
    bad_reference(column_name(cell.column) + std::to_string(row.index + 1));
  row.cells.push_back(cell);
  in_cell_ = true;
}

inline void RowCollector::end_cell() {
  PendingRow& row = current();
  row.cells.back().end = row.texts.size();
  // A cell with nothing stored is an absent value. It stays only as a
  // placeholder for the column that a following cell without a reference
  // counts from, and a run of such cells keeps just its last one, so that
  // rows of styled empty cells cost nothing.
  const std::size_t n = row.cells.size();
  if (!row.cells.back().has_value && n >= 2 && !row.cells[n - 2].has_value) {
    row.cells[n - 2] = row.cells.back();
    row.cells.pop_back();
  }
  in_cell_ = false;
  value_depth_ = inline_depth_ = phonetic_depth_ = text_depth_ = -1;
}

inline void RowCollector::end_row() {
  in_row_ = false;
  in_cell_ = false;
  PendingRow& row = current();
  // Drop trailing placeholders; a row with no value at all is dropped.
  while (!row.cells.empty() && !row.cells.back().has_value) row.cells.pop_back();
  if (row.cells.empty()) return;
  if (skip_ > 0) --skip_;  // handed out before the part was parsed again
  else ++filled;
}

void RowCollector::reuse_pool() {
  if (in_row_) std::swap(pool[0], pool[filled]);
  filled = head = 0;
}

void RowCollector::start_over(std::uint64_t rows_to_skip) {
  depth_ = 0;
  sheet_data_depth_ = -1;
  in_row_ = in_cell_ = false;
  value_depth_ = inline_depth_ = phonetic_depth_ = text_depth_ = -1;
  last_row_ = 0;
  any_row_ = false;
  filled = head = 0;
  skip_ = rows_to_skip;
}

}  // namespace tolvane::converters::xlsx::detail
