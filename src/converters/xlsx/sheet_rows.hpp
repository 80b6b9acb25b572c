// A worksheet's rows gathered from a parser's events: which element opens a
// row or a cell, what text is a cell's stored value, and the rows parsed so
// far, kept in a pool whose storage is reused from chunk to chunk. The
// dedicated scanner and libxml2 both feed it, so either gives the same rows;
// nothing here types a value (cell_typing.hpp does that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converters/xlsx/xml_scanner.hpp"

namespace tolvane::converters::xlsx::detail {

// Cell types as the "t" attribute names them.
enum class CellType : std::uint8_t { kNumber, kShared, kString, kInline, kBoolean, kError, kDate };

struct RawCell {
  std::uint32_t column;
  std::uint32_t style;
  CellType type;
  bool has_value;
  std::size_t begin, end;  // the stored text, in PendingRow::texts
};

struct PendingRow {
  std::uint32_t index = 0;
  std::vector<RawCell> cells;
  std::string texts;
};

class RowCollector final : public ScanHandler {
 public:
  // The title names the sheet in the errors of its cell references.
  explicit RowCollector(std::string title) : title_(std::move(title)) {}

  void start_element(std::string_view local, bool main, const std::vector<ScanAttr>& attrs) override;
  void end_element() override;
  void characters(std::string_view text) override;

  // Every parsed row has been handed out: the storage is reused, and a row
  // cut by the chunk boundary moves to the front.
  void reuse_pool();
  // Forgets everything gathered, for a parse of the part from its start
  // that must pass over the first `rows_to_skip` rows (handed out already).
  void start_over(std::uint64_t rows_to_skip);

  // Rows parsed and not yet handed out (pool[head] to pool[filled - 1]),
  // then the row being parsed, if any, at pool[filled].
  std::vector<PendingRow> pool;
  std::size_t filled = 0;
  std::size_t head = 0;

 private:
  PendingRow& current() { return pool[filled]; }
  [[noreturn]] void bad_reference(std::string_view ref) const;
  void start_row(const std::vector<ScanAttr>& attrs);
  void start_cell(const std::vector<ScanAttr>& attrs);
  void end_cell();
  void end_row();

  std::string title_;
  // Rows a second parse of the part still has to pass over.
  std::uint64_t skip_ = 0;
  int depth_ = 0;
  int sheet_data_depth_ = -1;
  bool in_row_ = false;
  bool in_cell_ = false;
  int value_depth_ = -1;     // inside <v>
  int inline_depth_ = -1;    // inside <is>
  int phonetic_depth_ = -1;  // inside <rPh> of an <is>
  int text_depth_ = -1;      // inside <t> of an <is>
  std::uint32_t last_row_ = 0;
  bool any_row_ = false;
};

}  // namespace tolvane::converters::xlsx::detail
