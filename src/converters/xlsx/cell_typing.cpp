// Typing a worksheet's cells (see cell_typing.hpp). Numbers are read the way
// any reader reads them ("1e999" is infinity), integers keep their digits,
// and a value that is not what its type says is kept as the text stored.
#include "converters/xlsx/cell_typing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "converters/xlsx/dates.hpp"
#include "converters/xlsx/spreadsheet.hpp"

namespace tolvane::converters::xlsx::detail {

namespace {

bool is_integer_literal(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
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
  // An integer of up to 15 digits is a double exactly, so adding up its
  // digits gives what from_chars gives; serial dates are such integers.
  const bool negative = s.front() == '-';
  const std::string_view digits = s.substr(negative ? 1 : 0);
  if (!digits.empty() && digits.size() <= 15) {
    std::int64_t n = 0;
    bool all_digits = true;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        all_digits = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    if (all_digits) {
      v = negative ? -static_cast<double>(n) : static_cast<double>(n);
      return true;
    }
  }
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

std::string RowTyper::cell_name(std::uint32_t column) const {
  return column_name(column) + std::to_string(out_->index + 1);
}

void RowTyper::type_row(const PendingRow& row, TypedRow& out) {
  out_ = &out;
  out.index = row.index;
  out.cells.clear();
  out.texts.clear();
  // Rewritten texts are never longer than the stored ones: reserving that
  // much keeps the views into this buffer valid.
  out.texts.reserve(row.texts.size());
  // Cells are nearly always in column order already; when not, they are
  // placed by column, and of two cells in one column the later wins.
  bool ordered = true;
  for (std::size_t k = 1; k < row.cells.size() && ordered; ++k)
    ordered = row.cells[k - 1].column < row.cells[k].column;
  if (ordered) {
    for (const RawCell& c : row.cells) add_cell(row, c);
  } else {
    order_.resize(row.cells.size());
    for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = k;
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return row.cells[a].column < row.cells[b].column;
    });
    for (std::size_t k = 0; k < order_.size(); ++k)
      if (k + 1 == order_.size() || row.cells[order_[k + 1]].column != row.cells[order_[k]].column)
        add_cell(row, row.cells[order_[k]]);
  }
}

inline void RowTyper::add_cell(const PendingRow& row, const RawCell& c) {
  if (!c.has_value) return;
  Value v = typed(c, std::string_view(row.texts).substr(c.begin, c.end - c.begin));
  if (!std::holds_alternative<std::monostate>(v)) out_->cells.push_back(Cell{c.column, v});
}

inline Value RowTyper::typed(const RawCell& cell, std::string_view raw) {
  switch (cell.type) {
    case CellType::kInline:
    case CellType::kString:
      if (raw.find("_x") != std::string_view::npos) {
        std::size_t at = out_->texts.size();
        append_unescaped(out_->texts, raw);
        return Text{std::string_view(out_->texts).substr(at)};
      }
      return Text{raw};
    case CellType::kError:
      return Text{raw};
    case CellType::kShared: {
      std::string_view v = trimmed(raw);
      std::size_t index = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
      auto s = (ec == std::errc() && p == v.data() + v.size() && !v.empty())
                   ? strings_.at(index)
                   : std::nullopt;
      if (!s)
        throw WorkbookError("la celda " + cell_name(cell.column) + " de la hoja «" + title_ +
                            "» remite al texto compartido «" + std::string(v) +
                            "», que no existe (el libro tiene " + std::to_string(strings_.size()) +
                            ")");
      return Text{*s};
    }
    case CellType::kBoolean: {
      std::string_view v = trimmed(raw);
      if (v == "1" || v == "true") return true;
      if (v == "0" || v == "false") return false;
      double d = 0;
      if (parse_double(v, d)) return d != 0;
      return Text{raw};
    }
    case CellType::kDate: {
      auto d = parse_iso8601(trimmed(raw));
      if (d) return *d;
      return Text{raw};
    }
    case CellType::kNumber:
      break;
  }
  std::string_view lit = trimmed(raw);
  if (lit.empty()) return std::monostate{};
  NumberKind kind = styles_.kind(cell.style);
  // An integer under a plain number format keeps its digits: reading it
  // as a double first would change nothing.
  if (kind == NumberKind::kNumber && is_integer_literal(lit)) return WholeNumber{canonical_integer(lit)};
  double d = 0;
  bool numeric = parse_double(lit, d);
  if (numeric && kind != NumberKind::kNumber) {
    auto date = kind == NumberKind::kDate ? date_from_serial(d, date1904_) : duration_from_serial(d);
    if (date) return *date;
  }
  if (is_integer_literal(lit)) return WholeNumber{canonical_integer(lit)};
  if (numeric) return d;
  return Text{raw};  // not a number at all: keep what is stored
}

// Sign and digits without leading zeros.
inline std::string_view RowTyper::canonical_integer(std::string_view lit) {
  bool negative = lit.front() == '-';
  if (lit.front() == '-' || lit.front() == '+') lit.remove_prefix(1);
  std::size_t zeros = lit.find_first_not_of('0');
  lit = zeros == std::string_view::npos ? std::string_view("0") : lit.substr(zeros);
  if (!negative || lit == "0") return lit;
  std::size_t at = out_->texts.size();
  out_->texts += '-';
  out_->texts += lit;
  return std::string_view(out_->texts).substr(at);
}

}  // namespace tolvane::converters::xlsx::detail
