// A streaming reader of .xlsx and .xlsm workbooks: the worksheets in
// workbook order, and each worksheet's rows one at a time with typed cell
// values. Only values stored in the file are read (a formula gives the
// result saved with it, never its text); no worksheet is ever held whole in
// memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "converters/xlsx/shared_strings.hpp"
#include "converters/xlsx/spreadsheet.hpp"
#include "converters/xlsx/styles.hpp"
#include "converters/xlsx/value.hpp"
#include "ooxml/package.hpp"

namespace tolvane::converters::xlsx {

// A workbook that cannot be read as one (a missing part, a damaged value).
// The message is a Spanish sentence a user can act on.
class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SheetInfo {
  std::string title;  // the sheet's name, as written
  std::string part;   // the ZIP member that holds its cells
};

struct Cell {
  std::uint32_t column = 0;  // 0 for column A
  Value value;
};

class Workbook;

// The rows of one worksheet, in file order, each with the cells that hold
// something (absent values and gaps are simply not listed).
class SheetReader {
 public:
  SheetReader(SheetReader&&) noexcept;
  SheetReader& operator=(SheetReader&&) noexcept;
  ~SheetReader();

  // Moves to the next row that holds at least one cell; false after the
  // last. Throws WorkbookError, io::XmlError or io::ZipError when the
  // sheet is damaged.
  bool next_row();
  // Index of the current row, 0 for row 1.
  std::uint32_t row() const;
  // The current row's cells by ascending column, one per column (when a
  // column is given twice the later cell wins). Views inside the values
  // last until the next call of next_row.
  const std::vector<Cell>& cells() const;
  // True while the dedicated scanner reads the sheet, false once libxml2
  // has taken over (or read it from the start).
  bool scanned() const;

 private:
  friend class Workbook;
  struct Impl;
  explicit SheetReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class Workbook {
 public:
  // Opens the workbook and reads what every sheet needs (relationships,
  // shared strings, styles). Throws io::ZipError for a file that is not a
  // ZIP package, WorkbookError for one that is not a workbook or lacks a
  // part, io::XmlError for a malformed part.
  // No part may inflate past max_member_size: a small file must not make
  // the reader walk gigabytes of nothing.
  explicit Workbook(const std::filesystem::path& path,
                    std::uint64_t max_member_size = io::ZipArchive::kDefaultMaxMemberSize);
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  // Worksheets in workbook order, hidden ones included; chart sheets and
  // dialog sheets hold no cells and are not listed.
  const std::vector<SheetInfo>& sheets() const { return sheets_; }
  bool date1904() const { return date1904_; }

  // Starts reading a sheet. The workbook must outlive the reader, and only
  // one reader reads the workbook's package at a time (a large sheet is
  // inflated on a thread of its own).
  SheetReader open_sheet(std::size_t index, SheetParsing parsing = SheetParsing::kScanner) const;

 private:
  std::unique_ptr<ooxml::Package> package_;
  std::vector<SheetInfo> sheets_;
  // Held apart so that open readers keep pointing at them when the
  // workbook object moves.
  std::unique_ptr<SharedStrings> strings_;
  std::unique_ptr<Styles> styles_;
  bool date1904_ = false;
};

}  // namespace tolvane::converters::xlsx
