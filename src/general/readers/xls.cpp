// Excel 97–2003 workbooks (.xls), read with FreeXL. Each worksheet gives a
// "## " heading with its name and one literal table of its cells, written
// by the same value rules as the spreadsheet converter's (integers without
// ".0", dates as dates, text as stored, an empty cell empty), the empty
// border trimmed and the first row as the header.
#include <freexl.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "converters/xlsx/spreadsheet.hpp"
#include "converters/xlsx/xlsx_markdown.hpp"
#include "general/services/helpers.hpp"
#include "general/readers/pieces.hpp"
#include "general/services/libreoffice.hpp"
#include "general/readers/readers.hpp"
#include "platform/native_path.hpp"
#include "postprocess/conventions.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

namespace xl = converters::xlsx;

// A workbook behind a password: no other reader would do better.
class Protected : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FreexlClose {
  void operator()(const void* handle) const { freexl_close(handle); }
};
using Handle = std::unique_ptr<const void, FreexlClose>;

[[noreturn]] void damaged(const std::filesystem::path& path, int code) {
  std::string why;
  switch (code) {
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
      why = "no es un libro de Excel 97–2003";
      break;
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      why = "no contiene ningún libro de Excel";
      break;
    case FREEXL_INSUFFICIENT_MEMORY:
      why = "no hay memoria suficiente para leerlo";
      break;
    default:
      why = "está dañado (código FreeXL " + std::to_string(code) + ")";
  }
  throw std::runtime_error("no se pudo leer el libro .xls «" + io::path_text(path.filename()) + "»: " +
                           why);
}

int to_int(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  if (at + n > s.size()) return -1;
  const auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + n, v);
  return ec == std::errc() && end == s.data() + at + n ? v : -1;
}

// FreeXL gives dates and times as text: "YYYY-MM-DD", "YYYY-MM-DD
// HH:MM:SS" and "HH:MM:SS". They become the same typed values the
// spreadsheet converter writes, so both formats print a date the same way.
xl::Value date_value(int type, std::string_view s) {
  if (type == FREEXL_CELL_TIME && s.size() >= 8)
    return xl::Time{to_int(s, 0, 2), to_int(s, 3, 2), to_int(s, 6, 2), 0};
  if (s.size() >= 10) {
    const int y = to_int(s, 0, 4), m = to_int(s, 5, 2), d = to_int(s, 8, 2);
    if (type == FREEXL_CELL_DATE && y >= 0 && m >= 0 && d >= 0) return xl::Date{y, m, d};
    if (type == FREEXL_CELL_DATETIME && s.size() >= 19 && y >= 0)
      return xl::DateTime{y, m, d, to_int(s, 11, 2), to_int(s, 14, 2), to_int(s, 17, 2), 0};
  }
  return xl::Text{s};  // not the shape FreeXL promises: kept as it came
}

// The text of one cell, as the spreadsheet converter's value rule writes it.
std::string cell_text(const FreeXL_CellValue& cell, std::string& scratch) {
  switch (cell.type) {
    case FREEXL_CELL_INT:
      return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return std::string(xl::valor(xl::Value(cell.value.double_value), scratch));
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      return cell.value.text_value != nullptr ? text::repair_utf8(cell.value.text_value) : std::string();
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: {
      const std::string raw = cell.value.text_value != nullptr ? cell.value.text_value : "";
      return std::string(xl::valor(date_value(cell.type, raw), scratch));
    }
    default:
      return {};
  }
}

bool blank(const std::vector<std::string>& row) {
  for (const auto& c : row)
    if (!text::trim(c).empty()) return false;
  return true;
}

// One sheet's block: heading, then its table or the empty-sheet comment.
std::string sheet_block(const void* handle, unsigned short index, const std::string& title,
                        const std::filesystem::path& path, const ReadOptions& options, std::size_t& cells) {
  if (const int rc = freexl_select_active_worksheet(handle, index); rc != FREEXL_OK) damaged(path, rc);
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (const int rc = freexl_worksheet_dimensions(handle, &rows, &columns); rc != FREEXL_OK)
    damaged(path, rc);

  std::vector<std::vector<std::string>> grid;
  std::string scratch;
  std::size_t width = 0;
  for (unsigned int r = 0; r < rows; ++r) {
    std::vector<std::string> row;
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) continue;
      std::string t = cell_text(cell, scratch);
      if (text::trim(t).empty()) continue;
      row.resize(c + 1u);
      row[c] = std::move(t);
      ++cells;
    }
    width = std::max(width, row.size());
    grid.push_back(std::move(row));
  }
  // The empty border goes: blank rows at both ends, and the columns after
  // the last that holds something (row.size() already stops there). Empty
  // leading columns and inner gaps stay, as in the spreadsheet converter.
  while (!grid.empty() && blank(grid.back())) grid.pop_back();
  std::size_t first = 0;
  while (first < grid.size() && blank(grid[first])) ++first;

  std::string block = "## " + title + "\n\n";
  if (first == grid.size()) {
    add_warning(options, "la hoja «" + title + "» está vacía");
    return block + markdown::warning_comment("hoja vacía");
  }
  markdown::TableWriter table(block, width);
  for (std::size_t r = first; r < grid.size(); ++r) table.row(grid[r]);
  return block;
}

// The workbook read by FreeXL, one block per sheet; `cells` counts the
// cells that held something.
std::string read_with_freexl(const std::filesystem::path& path, const ReadOptions& options,
                             std::size_t& cells) {
  const void* raw = nullptr;
  const int rc = freexl_open(platform::native_path(path).c_str(), &raw);
  Handle handle(raw);  // FreeXL asks for a close even after a failed open
  if (rc == FREEXL_FILE_NOT_FOUND)
    throw std::runtime_error("no se pudo abrir «" + io::path_text(path.filename()) + "»");
  if (rc != FREEXL_OK) damaged(path, rc);

  unsigned int info = 0;
  if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
    throw Protected("el libro .xls «" + io::path_text(path.filename()) +
                             "» está protegido con contraseña; quite la protección en Excel y vuelva a "
                             "convertirlo");
  unsigned int sheets = 0;
  if (const int r = freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheets); r != FREEXL_OK)
    damaged(path, r);

  std::vector<std::string> blocks;
  for (unsigned int s = 0; s < sheets && s <= 0xFFFF; ++s) {
    const char* name = nullptr;
    if (const int r = freexl_get_worksheet_name(raw, static_cast<unsigned short>(s), &name); r != FREEXL_OK)
      damaged(path, r);
    const std::string title =
        name != nullptr && *name != '\0' ? text::repair_utf8(name) : "Hoja " + std::to_string(s + 1);
    blocks.push_back(sheet_block(raw, static_cast<unsigned short>(s), title, path, options, cells));
  }
  if (blocks.empty()) add_warning(options, "el libro no tiene ninguna hoja");
  return join_blocks(blocks);
}

}  // namespace

// FreeXL reads most workbooks in milliseconds, but it does not know some
// (Excel 5/95 cell records, some writers' layouts), refuses others, and
// leaves formula cells out. Workbooks that it cannot read, finds no cell
// in, or that hold formulas go to LibreOffice, when it is installed, and
// come back as .xlsx for the spreadsheet converter, which writes the saved
// results; a protected workbook is refused either way.
std::string read_xls_with(const std::filesystem::path& path, const ReadOptions& options,
                          const OfficeSetup& setup) {
  postprocess::Warnings avisos;
  std::string md, failure;
  std::size_t cells = 0;
  try {
    md = read_with_freexl(path, ReadOptions{.keep_images = options.keep_images, .avisos = &avisos}, cells);
  } catch (const Protected&) {
    throw;
  } catch (const std::runtime_error& e) {
    failure = e.what();
  }
  const auto freexl_result = [&](std::string note) {
    for (auto& a : avisos) add_warning(options, std::move(a));
    if (!note.empty()) add_warning(options, std::move(note));
    return md;
  };
  const bool formulas = cells > 0 && load_helper("ole").workbook_has_formulas(path);
  if (failure.empty() && cells > 0 && !formulas) return freexl_result({});

  const std::string lost =
      "el libro tiene fórmulas cuyos resultados solo LibreOffice lee; esas celdas quedan vacías";
  const auto office = find_office(setup.lookup);
  if (!office) {
    if (!failure.empty()) throw std::runtime_error(failure);
    return freexl_result(formulas ? lost + " (instale LibreOffice Calc para leerlas)" : std::string());
  }
  try {
    const OfficeConversion conversion(*office, path, "xlsx", setup.limit);
    postprocess::ConversionResult result = converters::xlsx_to_markdown(conversion.output());
    for (auto& a : result.avisos) add_warning(options, std::move(a));
    return result.text;
  } catch (const std::exception& e) {
    // What FreeXL read is still worth more than nothing.
    if (failure.empty()) return freexl_result(lost + " (" + e.what() + ")");
    throw;
  }
}

std::string read_xls(const std::filesystem::path& path, const ReadOptions& options) {
  return read_xls_with(path, options, OfficeSetup{});
}

}  // namespace tolvane::general
