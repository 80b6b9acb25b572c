#include "converters/xlsx/workbook.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <unordered_map>

#include "converters/xlsx/dates.hpp"
#include "converters/xlsx/spreadsheetml.hpp"
#include "text/files.hpp"
#include "text/xml.hpp"

namespace tolvane::converters::xlsx {

namespace {

using Node = text::XmlStreamReader::Node;

// Binary Office files (and workbooks encrypted with a password, which Office
// stores the same way) begin with this signature instead of a ZIP header.
constexpr std::string_view kCompoundFileMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

bool is_compound_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::string_view(head, sizeof head) == kCompoundFileMagic;
}

text::ZipArchive open_zip(const std::filesystem::path& path) {
  try {
    return text::ZipArchive(path);
  } catch (const text::ZipError&) {
    if (is_compound_file(path))
      throw WorkbookError("«" + text::path_text(path.filename()) +
                          "» está protegido con contraseña o es un libro en formato binario "
                          "antiguo, no un .xlsx");
    throw;
  }
}

bool xml_true(std::string_view v) { return v == "1" || v == "true"; }

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Cell types as the "t" attribute names them.
enum class CellType : std::uint8_t { kNumber, kShared, kString, kInline, kBoolean, kError, kDate };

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

bool is_integer_literal(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Sign and digits without leading zeros, written over the literal's own
// buffer so that the view needs no storage of its own.
std::string_view canonical_integer(std::string& buf, std::string_view lit) {
  bool negative = lit.front() == '-';
  if (lit.front() == '-' || lit.front() == '+') lit.remove_prefix(1);
  std::size_t zeros = lit.find_first_not_of('0');
  lit = zeros == std::string_view::npos ? std::string_view("0") : lit.substr(zeros);
  std::string out;
  if (negative && lit != "0") out += '-';
  out += lit;
  buf = std::move(out);
  return buf;
}

// Decimal exponent of the leading digit of a literal that from_chars found
// out of range: positive means too large (infinity), else too small (zero).
long magnitude(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  std::size_t e = s.find_first_of("eE");
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = s.substr(e + 1);
    bool neg = !ex.empty() && ex.front() == '-';
    if (!ex.empty() && (ex.front() == '-' || ex.front() == '+')) ex.remove_prefix(1);
    for (char c : ex) exponent = std::min(exponent * 10 + (c - '0'), 100'000L);
    if (neg) exponent = -exponent;
    s = s.substr(0, e);
  }
  std::size_t point = s.find('.');
  std::string_view whole = s.substr(0, point);
  std::size_t first = whole.find_first_not_of('0');
  if (first != std::string_view::npos) return exponent + static_cast<long>(whole.size() - first);
  std::string_view frac = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
  std::size_t lead = frac.find_first_not_of('0');
  return exponent - static_cast<long>(lead == std::string_view::npos ? frac.size() : lead);
}

bool parse_double(std::string_view s, double& v) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (p != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // "1e999" stands for infinity and "1e-999" for zero, as in any reader.
    bool negative = s.front() == '-';
    v = magnitude(s) > 0 ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
    return true;
  }
  return ec == std::errc();
}

}  // namespace

bool parse_cell_reference(std::string_view ref, std::uint32_t& column, std::uint32_t& row) {
  std::size_t i = 0;
  std::uint32_t col = 0;
  while (i < ref.size() && i < 4) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    ++i;
  }
  if (i == 0 || col > kMaxColumns) return false;
  std::uint32_t r = 0;
  std::size_t digits_start = i;
  for (; i < ref.size(); ++i) {
    char c = ref[i];
    if (c < '0' || c > '9') return false;
    r = r * 10 + static_cast<std::uint32_t>(c - '0');
    if (r > kMaxRows) return false;
  }
  if (i == digits_start || r == 0) return false;
  column = col - 1;
  row = r - 1;
  return true;
}

std::string column_name(std::uint32_t column) {
  std::string out;
  std::uint32_t n = column + 1;
  while (n > 0) {
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return out;
}

// ---- Sheet rows -----------------------------------------------------------

struct SheetReader::Impl {
  struct RawCell {
    std::uint32_t column;
    std::uint32_t style;
    CellType type;
    bool has_value;
  };

  text::XmlStreamReader xml;
  std::string title;
  const SharedStrings& strings;
  const Styles& styles;
  bool date1904;

  std::uint32_t row_index = 0;
  bool any_row = false;
  std::vector<RawCell> raw;
  // One text buffer per cell of the row, kept from row to row so that their
  // storage is reused.
  std::vector<std::string> buffers;
  std::vector<Cell> cells;
  std::string scratch;
  std::string unescaped;

  Impl(text::ZipEntry entry, const std::string& part, std::string t, const SharedStrings& s,
       const Styles& st, bool d1904)
      : xml(std::move(entry), part), title(std::move(t)), strings(s), styles(st), date1904(d1904) {}

  [[noreturn]] void bad_reference(std::string_view ref) const {
    throw WorkbookError("la hoja «" + title + "» tiene una referencia de celda no válida o fuera de "
                        "los límites de Excel («" + std::string(ref) + "»)");
  }

  std::string cell_name(std::uint32_t column) const {
    return column_name(column) + std::to_string(row_index + 1);
  }

  std::string& buffer(std::size_t k) {
    if (buffers.size() <= k) buffers.resize(k + 1);
    return buffers[k];
  }

  void start_row() {
    std::optional<std::string_view> r;
    std::uint32_t index = any_row ? row_index + 1 : 0;
    xml.for_each_attr([&](std::string_view ns, std::string_view local, std::string_view value) {
      if (!ns.empty() || local != "r") return;
      std::uint32_t n = 0;
      auto v = trim_ascii(value);
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || p != v.data() + v.size() || n == 0 || n > kMaxRows)
        bad_reference(value);
      index = n - 1;
    });
    row_index = index;
    any_row = true;
    raw.clear();
  }

  void start_cell() {
    RawCell cell{raw.empty() ? 0 : raw.back().column + 1, 0, CellType::kNumber, false};
    bool has_ref = false;
    xml.for_each_attr([&](std::string_view ns, std::string_view local, std::string_view value) {
      if (!ns.empty()) return;
      if (local == "r") {
        std::uint32_t column = 0, unused = 0;
        if (!parse_cell_reference(value, column, unused)) bad_reference(value);
        cell.column = column;
        has_ref = true;
      } else if (local == "s") {
        std::uint32_t s = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), s);
        cell.style = ec == std::errc() ? s : 0;
      } else if (local == "t") {
        cell.type = cell_type(value);
      }
    });
    if (!has_ref && cell.column >= kMaxColumns) bad_reference(cell_name(cell.column));
    raw.push_back(cell);
    buffer(raw.size() - 1).clear();
  }

  // Reads the rest of a <c> element: its stored value, or inline text.
  void read_cell_content() {
    RawCell& cell = raw.back();
    std::string& buf = buffers[raw.size() - 1];
    const int base = xml.depth();
    int value_depth = -1;
    while (xml.next()) {
      Node node = xml.node();
      if (node == Node::kEndElement) {
        int d = xml.depth();
        if (d == base) return;
        if (d == value_depth) value_depth = -1;
      } else if (node == Node::kElement) {
        if (!is_main_ns(xml.ns_uri())) continue;
        std::string_view name = xml.local_name();
        if (name == "v") {
          cell.has_value = true;
          if (!xml.is_empty_element()) value_depth = xml.depth();
        } else if (name == "is") {
          cell.has_value = true;
          cell.type = CellType::kInline;
          buf.clear();
          read_rich_text(xml, buf, scratch);
        }
      } else if (node == Node::kText && value_depth >= 0) {
        buf.append(xml.value());
      }
    }
  }

  Value typed(const RawCell& cell, std::string& buf) {
    if (!cell.has_value) return std::monostate{};
    switch (cell.type) {
      case CellType::kInline:
        return Text{buf};
      case CellType::kString:
        if (buf.find("_x") != std::string::npos) {
          unescaped.clear();
          append_unescaped(unescaped, buf);
          buf.swap(unescaped);
        }
        return Text{buf};
      case CellType::kError:
        return Text{buf};
      case CellType::kShared: {
        std::string_view v = trim_ascii(buf);
        std::size_t index = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
        auto s = (ec == std::errc() && p == v.data() + v.size() && !v.empty())
                     ? strings.at(index)
                     : std::nullopt;
        if (!s)
          throw WorkbookError("la celda " + cell_name(cell.column) + " de la hoja «" + title +
                              "» remite al texto compartido «" + std::string(v) +
                              "», que no existe (el libro tiene " + std::to_string(strings.size()) +
                              ")");
        return Text{*s};
      }
      case CellType::kBoolean: {
        std::string_view v = trim_ascii(buf);
        if (v == "1" || v == "true") return true;
        if (v == "0" || v == "false") return false;
        double d = 0;
        if (parse_double(v, d)) return d != 0;
        return Text{buf};
      }
      case CellType::kDate: {
        auto d = parse_iso8601(trim_ascii(buf));
        if (d) return *d;
        return Text{buf};
      }
      case CellType::kNumber:
        break;
    }
    std::string_view lit = trim_ascii(buf);
    if (lit.empty()) return std::monostate{};
    NumberKind kind = styles.kind(cell.style);
    bool integer = is_integer_literal(lit);
    double d = 0;
    bool numeric = parse_double(lit, d);
    if (numeric && kind != NumberKind::kNumber) {
      auto date = kind == NumberKind::kDate ? date_from_serial(d, date1904) : duration_from_serial(d);
      if (date) return *date;
    }
    if (integer) return WholeNumber{canonical_integer(buf, lit)};
    if (numeric) return d;
    return Text{buf};  // not a number at all: keep what is stored
  }

  bool finish_row() {
    if (raw.empty()) return false;
    cells.clear();
    // Cells are nearly always in column order already; when not, they are
    // placed by column, and of two cells in one column the later wins.
    bool ordered = true;
    for (std::size_t k = 1; k < raw.size() && ordered; ++k)
      ordered = raw[k - 1].column < raw[k].column;
    if (ordered) {
      for (std::size_t k = 0; k < raw.size(); ++k) add_cell(k);
      return !cells.empty();
    }
    std::vector<std::size_t> order(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return raw[a].column < raw[b].column; });
    for (std::size_t k = 0; k < order.size(); ++k)
      if (k + 1 == order.size() || raw[order[k + 1]].column != raw[order[k]].column) add_cell(order[k]);
    return !cells.empty();
  }

  void add_cell(std::size_t k) {
    Value v = typed(raw[k], buffers[k]);
    if (!std::holds_alternative<std::monostate>(v)) cells.push_back(Cell{raw[k].column, v});
  }

  bool next_row() {
    while (xml.next()) {
      Node node = xml.node();
      if (node == Node::kElement) {
        if (!is_main_ns(xml.ns_uri())) continue;
        std::string_view name = xml.local_name();
        if (name == "row") {
          start_row();
          if (xml.is_empty_element()) raw.clear();
        } else if (name == "c") {
          start_cell();
          if (!xml.is_empty_element()) read_cell_content();
        }
      } else if (node == Node::kEndElement) {
        if (xml.local_name() == "row" && is_main_ns(xml.ns_uri()) && finish_row()) return true;
      }
    }
    return false;
  }
};

SheetReader::SheetReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SheetReader::SheetReader(SheetReader&&) noexcept = default;
SheetReader& SheetReader::operator=(SheetReader&&) noexcept = default;
SheetReader::~SheetReader() = default;

bool SheetReader::next_row() { return impl_->next_row(); }
std::uint32_t SheetReader::row() const { return impl_->row_index; }
const std::vector<Cell>& SheetReader::cells() const { return impl_->cells; }

// ---- Workbook -------------------------------------------------------------

Workbook::Workbook(const std::filesystem::path& path)
    : package_(std::make_unique<Package>(open_zip(path))) {
  const Package& pkg = *package_;
  std::string workbook_part = "xl/workbook.xml";
  for (const Relationship& rel : pkg.relationships(""))
    if (rel.type == "officeDocument" && !rel.external) {
      workbook_part = rel.target;
      break;
    }
  auto member = pkg.find(workbook_part);
  if (!member)
    throw WorkbookError("«" + text::path_text(path.filename()) +
                        "» no es un libro de Excel: falta la parte «" + workbook_part + "»");
  workbook_part = *member;

  std::unordered_map<std::string, Relationship> by_id;
  std::string strings_part, styles_part;
  for (Relationship& rel : pkg.relationships(workbook_part)) {
    if (rel.external) continue;
    if (rel.type == "sharedStrings" && strings_part.empty()) strings_part = rel.target;
    if (rel.type == "styles" && styles_part.empty()) styles_part = rel.target;
    by_id.emplace(rel.id, std::move(rel));
  }

  auto reader = pkg.open_xml(workbook_part);
  text::XmlStreamReader& r = *reader;
  while (r.next()) {
    if (r.node() != Node::kElement || !is_main_ns(r.ns_uri())) continue;
    std::string_view name = r.local_name();
    if (name == "workbookPr") {
      if (auto v = r.attr("", "date1904")) date1904_ = xml_true(*v);
    } else if (name == "sheet") {
      std::string title, id;
      r.for_each_attr([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns.empty() && local == "name") title = value;
        else if (is_rel_ns(ns) && local == "id") id = value;
      });
      auto it = by_id.find(id);
      if (it == by_id.end())
        throw WorkbookError("la hoja «" + title + "» remite a la relación «" + id +
                            "», que el libro no define");
      const Relationship& rel = it->second;
      // Chart sheets and dialog sheets hold no cells; macro sheets keep
      // their cells like worksheets.
      if (rel.type != "worksheet" && rel.type != "xlMacrosheet" && rel.type != "xlIntlMacrosheet")
        continue;
      auto part = pkg.find(rel.target);
      if (!part)
        throw WorkbookError("la hoja «" + title + "» está en la parte «" + rel.target +
                            "», que falta en el libro");
      sheets_.push_back(SheetInfo{std::move(title), *part});
    }
  }

  strings_ = std::make_unique<SharedStrings>(
      pkg, strings_part.empty() ? "xl/sharedStrings.xml" : strings_part);
  styles_ = std::make_unique<Styles>(pkg, styles_part.empty() ? "xl/styles.xml" : styles_part);
}

Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

SheetReader Workbook::open_sheet(std::size_t index) const {
  const SheetInfo& sheet = sheets_.at(index);
  auto entry = package_->zip().open(sheet.part);
  if (!entry)
    throw WorkbookError("la hoja «" + sheet.title + "» está en la parte «" + sheet.part +
                        "», que falta en el libro");
  return SheetReader(std::make_unique<SheetReader::Impl>(std::move(*entry), sheet.part, sheet.title,
                                                         *strings_, *styles_, date1904_));
}

}  // namespace tolvane::converters::xlsx
