// Excel workbooks (.xlsx, .xlsm), read leniently. The general converter
// reads a workbook only when the spreadsheet converter has failed on it or
// found nothing, so this reading expects damage: a style or shared-string
// part that is missing or broken is done without, and a worksheet that
// breaks off is kept up to where it breaks. Each worksheet gives a "## "
// heading with its name and one literal table of its cells, stored values
// as written, the empty border trimmed.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "converters/xlsx/spreadsheet.hpp"
#include "general/readers/pieces.hpp"
#include "text/limits.hpp"
#include "general/readers/office_package.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"
#include "io/zip.hpp"

namespace tolvane::general {

namespace {

namespace xl = converters::xlsx;
using ooxml::Vocab;
using xl::kMaxRows;

// The largest table a sheet may give, as the spreadsheet converter allows.
constexpr double kMaxTableBytes = 1024.0 * 1024 * 1024;

bool is_s(const io::XmlStreamReader& r, std::string_view local) {
  return r.node() == io::XmlStreamReader::Node::kElement && r.local_name() == local &&
         ooxml::in_vocab(r.ns_uri(), Vocab::kSheet);
}
bool ends_s(const io::XmlStreamReader& r, std::string_view local) {
  return r.node() == io::XmlStreamReader::Node::kEndElement && r.local_name() == local &&
         ooxml::in_vocab(r.ns_uri(), Vocab::kSheet);
}

// Text in a workbook writes characters that XML cannot hold, and
// underscores that would be taken for such an escape, as "_xHHHH_"; this
// reading has always kept the escapes of surrogates as they are written.
std::string unescape_text(std::string_view s) {
  std::string out;
  xl::append_unescaped(out, s, xl::Surrogates::kKeepEscaped);
  return out;
}

// ---- Numbers and dates -------------------------------------------------------

// A stored number in its shortest exact form; integral values below 10^15
// without a decimal part.
std::string number_text(std::string_view raw) {
  double v = 0;
  const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), v);
  if (ec != std::errc() || end != raw.data() + raw.size() || !std::isfinite(v)) return std::string(raw);
  char buf[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    return std::string(buf, r.ptr);
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

enum class DateKind { kNone, kDate, kTime };

// A serial date of the workbook as text, rounded to the second: the date
// alone at midnight, with hours and minutes when the seconds are zero, with
// seconds otherwise; a time format gives the time alone.
std::string date_text(std::string_view raw, DateKind kind, bool date1904) {
  double serial = 0;
  const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), serial);
  if (ec != std::errc() || end != raw.data() + raw.size()) return std::string(raw);
  const auto at = xl::serial_date_time(serial, date1904, xl::DateRounding::kSecond);
  if (!at) return std::string(raw);
  if (kind == DateKind::kTime) return xl::valor(xl::Time{at->hour, at->minute, at->second, 0});
  return xl::valor(*at);
}

// What a number format shows a number as: a date, a time, or a number.
DateKind format_kind(int id, const std::string& code) {
  if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
    return DateKind::kDate;
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return DateKind::kTime;
  if (code.empty()) return DateKind::kNone;
  // Letters of dates and times outside quoted text, escapes and [brackets]
  // (colours and conditions; "[h]", "[mm]" and "[ss]" are elapsed time). An
  // "m" is minutes beside hours or seconds and months otherwise.
  bool day_or_year = false, hour_or_second = false, m = false, quoted = false, bracket = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = static_cast<char>(code[i] | 0x20);
    if (code[i] == '"') quoted = !quoted;
    if (quoted) continue;
    if (code[i] == '\\' || code[i] == '_' || code[i] == '*') {
      ++i;
      continue;
    }
    if (code[i] == '[') bracket = true;
    if (code[i] == ']') bracket = false;
    if (bracket) {
      hour_or_second = hour_or_second || c == 'h' || c == 's' || c == 'm';
      continue;
    }
    day_or_year = day_or_year || c == 'd' || c == 'y';
    hour_or_second = hour_or_second || c == 'h' || c == 's';
    m = m || c == 'm';
  }
  if (day_or_year || (m && !hour_or_second)) return DateKind::kDate;
  return hour_or_second ? DateKind::kTime : DateKind::kNone;
}

// ---- The workbook --------------------------------------------------------------

struct Sheet {
  std::string name;
  std::string part;
};

// One cell as read: its column and its text.
struct Cell {
  std::size_t col;
  std::string text;
};

class XlsxReader {
 public:
  XlsxReader(const io::ZipArchive& zip, const ReadOptions& options) : zip_(zip), options_(options) {}

  std::string markdown() {
    workbook_ = ooxml::main_part(zip_, "xl/workbook.xml", options_);
    const std::vector<Sheet> sheets = read_workbook();
    read_shared_strings();
    read_styles();
    std::vector<std::string> blocks;
    for (const Sheet& s : sheets) {
      std::string block = sheet_markdown(s);
      if (!block.empty()) blocks.push_back(std::move(block));
    }
    if (blocks.empty()) add_warning(options_, "el libro no tiene ninguna hoja");
    return join_blocks(blocks);
  }

 private:
  std::vector<Sheet> read_workbook() {
    const auto rels = ooxml::read_relationships(zip_, workbook_, options_);
    std::vector<Sheet> sheets;
    if (const auto part = ooxml::read_part(zip_, workbook_, options_)) {
      if (const xmlNode* pr = ooxml::child(part->root(), Vocab::kSheet, "workbookPr")) {
        const std::string v = ooxml::plain_attr(pr, "date1904").value_or("");
        date1904_ = v == "1" || v == "true";
      }
      const xmlNode* list = ooxml::child(part->root(), Vocab::kSheet, "sheets");
      for (const xmlNode* n = list != nullptr ? list->children : nullptr; n != nullptr; n = n->next) {
        if (!ooxml::is(n, Vocab::kSheet, "sheet")) continue;
        const auto id = ooxml::attr(n, Vocab::kRelationships, "id");
        const auto it = id ? rels.find(*id) : rels.end();
        if (it == rels.end() || it->second.external) continue;
        // Chart sheets hold no cells.
        if (it->second.target.find("chartsheets/") != std::string::npos) continue;
        sheets.push_back({ooxml::plain_attr(n, "name").value_or(""), it->second.target});
      }
    }
    if (sheets.empty()) {
      // Without a readable list of sheets, the worksheet parts themselves,
      // in the order of their numbers.
      std::map<long, std::string> found;
      for (const std::string& member : zip_.names()) {
        if (member.rfind("xl/worksheets/sheet", 0) != 0 || !member.ends_with(".xml")) continue;
        const std::string digits = member.substr(19, member.size() - 23);
        found.emplace(std::strtol(digits.c_str(), nullptr, 10), member);
      }
      for (const auto& [n, member] : found) sheets.push_back({"Hoja " + std::to_string(n), member});
    }
    return sheets;
  }

  std::string beside_workbook(std::string_view file) const { return ooxml::resolve(workbook_, file); }

  void read_shared_strings() {
    const std::string part = beside_workbook("sharedStrings.xml");
    std::optional<io::ZipEntry> entry;
    try {
      entry = zip_.open(part);
    } catch (const io::ZipError&) {
    }
    if (!entry) {
      if (zip_.contains(part)) add_warning(options_, "la parte «" + part + "» está dañada y se omitió");
      return;
    }
    io::XmlStreamReader r(std::move(*entry), part);
    std::string current, scratch;
    try {
      while (r.next()) {
        if (!is_s(r, "si")) continue;
        const bool empty = r.is_empty_element();
        current.clear();
        xl::read_rich_text(r, current, scratch, xl::Surrogates::kKeepEscaped);
        if (!empty && !ends_s(r, "si")) break;  // cut off inside the string: not kept
        shared_.push_back(current);
      }
    } catch (const std::exception&) {
      text::rethrow_if_refusal();
      add_warning(options_, "la parte «" + part + "» está dañada; se leyeron " +
                           std::to_string(shared_.size()) + " textos compartidos");
    }
  }

  void read_styles() {
    const auto part = ooxml::read_part(zip_, beside_workbook("styles.xml"), options_);
    if (!part) return;
    std::map<int, std::string> codes;
    if (const xmlNode* fmts = ooxml::child(part->root(), Vocab::kSheet, "numFmts"))
      for (const xmlNode* f = fmts->children; f != nullptr; f = f->next)
        if (ooxml::is(f, Vocab::kSheet, "numFmt"))
          codes[std::atoi(ooxml::plain_attr(f, "numFmtId").value_or("0").c_str())] =
              ooxml::plain_attr(f, "formatCode").value_or("");
    if (const xmlNode* xfs = ooxml::child(part->root(), Vocab::kSheet, "cellXfs"))
      for (const xmlNode* xf = xfs->children; xf != nullptr; xf = xf->next)
        if (ooxml::is(xf, Vocab::kSheet, "xf")) {
          const int id = std::atoi(ooxml::plain_attr(xf, "numFmtId").value_or("0").c_str());
          const auto it = codes.find(id);
          style_kinds_.push_back(format_kind(id, it != codes.end() ? it->second : std::string()));
        }
  }

  std::string cell_text(const std::string& type, const std::string& value, const std::string& inline_text,
                        std::size_t style) const {
    if (type == "s") {
      std::size_t index = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
      if (ec != std::errc() || end != value.data() + value.size() || index >= shared_.size()) return {};
      return shared_[index];
    }
    if (type == "inlineStr") return unescape_text(inline_text);
    if (type == "b") return value == "1" || value == "true" ? "VERDADERO" : value.empty() ? "" : "FALSO";
    if (type == "str") return unescape_text(value);
    if (type == "e" || type == "d") return value;
    if (value.empty()) return {};
    if (style < style_kinds_.size() && style_kinds_[style] != DateKind::kNone)
      return date_text(value, style_kinds_[style], date1904_);
    return number_text(value);
  }

  // Reads a worksheet row by row, giving each row's index and non-empty
  // cells to `on_row`. Returns false when the part breaks off.
  template <class OnRow>
  bool scan(const std::string& part, OnRow&& on_row) const {
    std::optional<io::ZipEntry> entry;
    try {
      entry = zip_.open(part);
    } catch (const io::ZipError&) {
      return false;
    }
    if (!entry) return false;
    io::XmlStreamReader r(std::move(*entry), part);
    std::size_t row = 0, next_row = 0, col = 0;
    std::vector<Cell> cells;
    std::string type, value, inline_text;
    std::size_t style = 0;
    bool in_v = false, in_is_t = false, in_cell = false;
    int phonetic = 0;
    const auto end_cell = [&] {
      std::string t = cell_text(type, value, inline_text, style);
      if (!text::is_blank(t)) cells.push_back({col, std::move(t)});
      ++col;
      in_cell = false;
    };
    try {
      while (r.next()) {
        if (is_s(r, "row")) {
          const auto n = r.attr("", "r");
          std::size_t index = 0;
          row = n && std::from_chars(n->data(), n->data() + n->size(), index).ec == std::errc() &&
                        index >= 1 && index <= kMaxRows
                    ? index - 1
                    : next_row;
          next_row = row + 1;
          col = 0;
          cells.clear();
          if (r.is_empty_element()) on_row(row, cells);
        } else if (ends_s(r, "row")) {
          on_row(row, cells);
          cells.clear();
        } else if (is_s(r, "c")) {
          std::uint32_t ref_col = 0, ref_row = 0;
          if (const auto ref = r.attr("", "r"))
            if (xl::parse_cell_reference(*ref, ref_col, ref_row)) col = ref_col;
          type = r.attr("", "t").value_or("");
          style = static_cast<std::size_t>(std::atoi(r.attr("", "s").value_or("0").c_str()));
          value.clear();
          inline_text.clear();
          in_cell = true;
          if (r.is_empty_element()) end_cell();
        } else if (ends_s(r, "c")) {
          if (in_cell) end_cell();
        } else if (is_s(r, "v")) {
          in_v = !r.is_empty_element();
        } else if (ends_s(r, "v")) {
          in_v = false;
        } else if (is_s(r, "rPh")) {
          if (!r.is_empty_element()) ++phonetic;
        } else if (ends_s(r, "rPh")) {
          --phonetic;
        } else if (is_s(r, "t")) {
          in_is_t = !r.is_empty_element();
        } else if (ends_s(r, "t")) {
          in_is_t = false;
        } else if (r.node() == io::XmlStreamReader::Node::kText && in_cell) {
          if (in_v) value += r.value();
          if (in_is_t && phonetic == 0) inline_text += r.value();
        }
      }
    } catch (const std::exception&) {
      text::rethrow_if_refusal();
      if (!cells.empty()) on_row(row, cells);
      return false;
    }
    return true;
  }

  std::string sheet_markdown(const Sheet& sheet) {
    // First pass: the extent of what the sheet holds.
    std::size_t first = kMaxRows, last = 0, width = 0;
    bool any = false;
    const bool whole = scan(sheet.part, [&](std::size_t row, const std::vector<Cell>& cells) {
      if (cells.empty()) return;
      any = true;
      first = std::min(first, row);
      last = std::max(last, row);
      for (const Cell& c : cells) width = std::max(width, c.col + 1);
    });
    if (!whole) {
      if (!zip_.contains(sheet.part)) {
        add_warning(options_, "la hoja «" + sheet.name + "» no está en el libro");
        return {};
      }
      add_warning(options_, "la hoja «" + sheet.name + "» está dañada; se leyó hasta donde se pudo");
    }
    // The same bound as the spreadsheet converter's: a few cells far apart
    // describe a table of gigabytes, refused before any of it is built
    // (each cell takes at least three bytes, each row two more).
    if (any && static_cast<double>(last - first + 1) * (3.0 * static_cast<double>(width) + 2) > kMaxTableBytes)
      throw text::TooLarge("la hoja «" + sheet.name +
                           "» es demasiado grande para convertirla: su tabla pasaría de 1 GiB");
    std::string out = "## " + sheet.name + "\n\n";
    if (!any) {
      add_warning(options_, "la hoja «" + sheet.name + "» está vacía");
      return out + markdown::warning_comment("hoja vacía");
    }
    // Second pass: the rows from the first to the last that hold anything,
    // rows the sheet skips written empty.
    markdown::TableWriter table(out, width);
    std::size_t next = first;
    std::vector<std::string> row_cells;
    const auto write = [&](std::size_t row, const std::vector<Cell>& cells) {
      if (row < next || row > last) return;  // out of order or outside the extent
      for (; next < row; ++next) table.row(std::vector<std::string>());
      row_cells.assign(width, std::string());
      for (const Cell& c : cells)
        if (c.col < width) row_cells[c.col] = c.text;
      table.row(row_cells);
      next = row + 1;
    };
    scan(sheet.part, write);
    return out;
  }

  const io::ZipArchive& zip_;
  const ReadOptions& options_;
  std::string workbook_;
  std::vector<std::string> shared_;
  std::vector<DateKind> style_kinds_;
  bool date1904_ = false;
};

}  // namespace

std::string read_xlsx(const std::filesystem::path& path, const ReadOptions& options) {
  const io::ZipArchive zip = ooxml::open_package(path, "un libro de Excel");
  return XlsxReader(zip, options).markdown();
}

}  // namespace tolvane::general
