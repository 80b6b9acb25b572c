/*
 * Turns a grid of optional cells into Markdown in passes over one working copy: clean the text,
 * drop empty rows, pad to equal width, drop empty columns, merge split ones, escape and print. The
 * order matters, as the column helpers index each row without a bounds check and so need the
 * padding first. A grid that shrinks below two rows or columns gives no table.
 */
#include "converters/pdf/tables.hpp"

#include <algorithm>

#include "markdown/table.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

namespace {

using Grid = std::vector<std::vector<std::string>>;

// Every run of whitespace, line breaks included, becomes one blank; the
// result is trimmed.
std::string clean_cell(const Cell& cell) {
  if (!cell) return {};
  std::string out;
  for (std::string_view piece : text::split_whitespace(*cell)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

bool column_has_text(const Grid& g, std::size_t c) {
  return std::any_of(g.begin(), g.end(), [c](const auto& row) { return !row[c].empty(); });
}

bool columns_overlap(const Grid& g, std::size_t a, std::size_t b) {
  return std::any_of(g.begin(), g.end(),
                     [=](const auto& row) { return !row[a].empty() && !row[b].empty(); });
}

void erase_column(Grid& g, std::size_t c) {
  for (auto& row : g) row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
}

}  // namespace

std::optional<std::string> table_to_markdown(const std::vector<std::vector<Cell>>& rows) {
  Grid g;
  for (const auto& row : rows) {
    std::vector<std::string> cleaned;
    for (const Cell& cell : row) cleaned.push_back(clean_cell(cell));
    if (std::any_of(cleaned.begin(), cleaned.end(), [](const auto& s) { return !s.empty(); }))
      g.push_back(std::move(cleaned));
  }
  if (g.empty()) return std::nullopt;

  std::size_t width = 0;
  for (const auto& row : g) width = std::max(width, row.size());
  for (auto& row : g) row.resize(width);

  // Going from right to left, an erased column shifts only columns already checked.
  for (std::size_t c = width; c-- > 0;)
    if (!column_has_text(g, c)) erase_column(g, c);
  if (g[0].size() < 2 || g.size() < 2) return std::nullopt;

  // Columns that never hold text in the same row are one column that the
  // rules happened to split.
  for (std::size_t c = 0; c + 1 < g[0].size();) {
    if (columns_overlap(g, c, c + 1)) {
      ++c;
      continue;
    }
    // Nothing is lost, since no row fills both columns: rows (a, -, x) and (-, b, y) become (a, x)
    // and (b, y). c stays put, so the merged column is tested against its new neighbour.
    for (auto& row : g)
      if (row[c].empty()) row[c] = std::move(row[c + 1]);
    erase_column(g, c + 1);
  }
  if (g[0].size() < 2) return std::nullopt;

  for (auto& row : g)
    for (auto& cell : row) cell = markdown::escape_bars(cell);
  return markdown::table(g);
}

// Testing the centre gives a word that straddles the border to the side holding its middle.
bool inside(const Box& bbox, const Word& w) {
  const double cx = (w.x0 + w.x1) / 2;
  const double cy = (w.top + w.bottom) / 2;
  return bbox.x0 <= cx && cx <= bbox.x1 && bbox.top <= cy && cy <= bbox.bottom;
}

}  // namespace tolvane::converters::pdf
