#include "converters/pdf/columns.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tolvane::converters::pdf {

namespace {

// Words of a line closer than this many font sizes belong to one stretch of
// text: a gutter is wider (TeX sets two columns 10 points apart at 10
// points) than all but the loosest space between words.
constexpr double kStretchGap = 0.7;
// Each column of a region holds at least this many lines.
constexpr std::size_t kMinColumnLines = 4;
// A column is at least this many font sizes wide (its widest lines), its
// median line fills at least this share of that width and holds at least
// this many words: what a table's columns, a key-value list or a page
// number in the margin never do together.
constexpr double kMinColumnSizes = 12.0;
constexpr double kMinFill = 0.6;
constexpr std::size_t kMinColumnWords = 5;
// Bounds on the search: positions tried across the page, lines searched,
// and columns within columns.
constexpr std::size_t kMaxPositions = 1000;
constexpr std::size_t kMaxLines = 4000;
constexpr int kMaxDepth = 6;

struct Stretch {
  double x0, x1;
};

// A line's stretches of text, left to right.
std::vector<Stretch> stretches(const Line& line) {
  std::vector<Stretch> out;
  for (const Word& w : line) {
    if (!out.empty() && w.x0 - out.back().x1 < kStretchGap * w.size) {
      out.back().x1 = std::max(out.back().x1, w.x1);
    } else {
      out.push_back({w.x0, w.x1});
    }
  }
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Widths and word counts of pieces of text on one side of a gutter.
struct Pieces {
  std::vector<double> widths, words;
  void start(const Word& w) {
    widths.push_back(w.x1 - w.x0);
    words.push_back(1);
  }
  void extend(double x0, const Word& w) {
    widths.back() = std::max(widths.back(), w.x1 - x0);
    words.back() += 1;
  }
  // Wide enough, mostly filling the widest, and of several words.
  bool prose(double size) const {
    if (widths.size() < kMinColumnLines) return false;
    std::vector<double> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    const double widest = sorted[sorted.size() * 9 / 10];
    return widest >= kMinColumnSizes * size && median(widths) >= kMinFill * widest &&
           median(words) >= static_cast<double>(kMinColumnWords);
  }
};

// True when the words on one side of x, over the given lines, read as
// prose: either each line's part on that side, or each of its stretches
// of text (one per column where the side holds several columns) is wide,
// mostly fills the widest ones and holds several words.
bool prose_column(const std::vector<Line>& lines, std::size_t a, std::size_t b, double x,
                  bool left) {
  Pieces parts, stretches;
  std::vector<double> sizes;
  for (std::size_t i = a; i < b; ++i) {
    const Word* prev = nullptr;
    double part_x0 = 0, stretch_x0 = 0;
    for (const Word& w : lines[i]) {
      if (((w.x0 + w.x1) / 2 < x) != left) continue;
      sizes.push_back(w.size);
      if (prev == nullptr) {
        parts.start(w);
        part_x0 = w.x0;
      } else {
        parts.extend(part_x0, w);
      }
      if (prev != nullptr && w.x0 - prev->x1 < kStretchGap * w.size) {
        stretches.extend(stretch_x0, w);
      } else {
        stretches.start(w);
        stretch_x0 = w.x0;
      }
      prev = &w;
    }
  }
  const double size = median(sizes);
  return parts.prose(size) || stretches.prose(size);
}

struct Gutter {
  std::size_t a = 0, b = 0;  // the lines of the region
  double x = 0;
  std::size_t score = 0;  // lines on the poorer side
};

// The best column gutter among the lines, if any: the position and run of
// consecutive lines, none crossing it, with the most lines on its poorer
// side that still reads as prose on both.
std::optional<Gutter> find_gutter(const std::vector<Line>& lines) {
  double xmin = INFINITY, xmax = -INFINITY;
  std::vector<std::vector<Stretch>> parts;
  parts.reserve(lines.size());
  std::vector<double> line_x0, line_x1;
  for (const Line& l : lines) {
    parts.push_back(stretches(l));
    line_x0.push_back(parts.back().front().x0);
    line_x1.push_back(parts.back().back().x1);
    xmin = std::min(xmin, line_x0.back());
    xmax = std::max(xmax, line_x1.back());
  }
  if (!(xmax > xmin)) return std::nullopt;
  // One position per unit, at most kMaxPositions (a page may be declared
  // any size).
  const double extent = xmax - xmin;
  const std::size_t positions = extent >= static_cast<double>(kMaxPositions)
                                    ? kMaxPositions
                                    : static_cast<std::size_t>(extent) + 1;
  const double step = (xmax - xmin) / static_cast<double>(positions);
  const auto bin = [&](double x) {
    const auto k = static_cast<std::ptrdiff_t>(std::floor((x - xmin) / step));
    return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
        k, 0, static_cast<std::ptrdiff_t>(positions) - 1));
  };
  // run_start[k]: the first line of the current run of lines that do not
  // cross position k. A run ends at a line that crosses it, or at the end.
  std::vector<std::size_t> run_start(positions, 0);
  std::vector<Gutter> found;
  const auto close_run = [&](std::size_t k, std::size_t end) {
    const std::size_t a = run_start[k];
    if (end - a < kMinColumnLines) return;
    const double x = xmin + (static_cast<double>(k) + 0.5) * step;
    std::size_t left = 0, right = 0;
    for (std::size_t i = a; i < end; ++i) {
      left += line_x0[i] < x;
      right += line_x1[i] > x;
    }
    const std::size_t score = std::min(left, right);
    if (score < kMinColumnLines) return;
    // Neighbouring positions of one strip give the same region: keep one.
    if (!found.empty() && found.back().a == a && found.back().b == end) return;
    found.push_back({a, end, x, score});
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const Stretch& s : parts[i]) {
      // The positions a stretch of this line covers, its ends included.
      for (std::size_t k = bin(s.x0); k <= bin(s.x1); ++k) {
        close_run(k, i);
        run_start[k] = i + 1;
      }
    }
  }
  for (std::size_t k = 0; k < positions; ++k) close_run(k, lines.size());
  std::stable_sort(found.begin(), found.end(), [](const Gutter& p, const Gutter& q) {
    return p.score > q.score || (p.score == q.score && p.b - p.a > q.b - q.a);
  });
  // Only the strongest few are checked for prose, which reads every word.
  for (std::size_t t = 0; t < found.size() && t < 8; ++t) {
    const Gutter& g = found[t];
    if (prose_column(lines, g.a, g.b, g.x, true) && prose_column(lines, g.a, g.b, g.x, false))
      return g;
  }
  return std::nullopt;
}

struct Arranger {
  std::vector<OrderedLine>& out;
  std::uint32_t regions = 0;

  void as_they_are(std::vector<Line>& lines, std::size_t a, std::size_t b, std::uint32_t region) {
    for (std::size_t i = a; i < b; ++i) {
      const double top = lines[i].front().top;
      out.push_back({std::move(lines[i]), top, region});
    }
  }

  // Appends the lines in reading order; `region` is the one they belong to
  // when they hold no gutter.
  void arrange(std::vector<Line> lines, int depth, std::uint32_t region) {
    std::optional<Gutter> g;
    if (depth < kMaxDepth && lines.size() >= kMinColumnLines && lines.size() <= kMaxLines)
      g = find_gutter(lines);
    if (!g) {
      as_they_are(lines, 0, lines.size(), region);
      return;
    }
    // Above the region: searched again by itself, it may hold columns too.
    arrange(std::vector<Line>(std::make_move_iterator(lines.begin()),
                              std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(g->a))),
            depth + 1, region);
    double top = INFINITY, bottom = -INFINITY;
    std::vector<Word> left, right;
    for (std::size_t i = g->a; i < g->b; ++i)
      for (Word& w : lines[i]) {
        top = std::min(top, w.top);
        bottom = std::max(bottom, w.top);
        ((w.x0 + w.x1) / 2 < g->x ? left : right).push_back(std::move(w));
      }
    // The region's vertical range is shared out: the left column orders
    // in its first half, the right one in its second, each keeping the
    // order of its own lines.
    const double span = std::max(bottom - top, 1e-9);
    const auto column = [&](std::vector<Word> words, double from) {
      const std::size_t first = out.size();
      arrange(words_to_lines(std::move(words)), depth + 1, ++regions);
      for (std::size_t k = first; k < out.size(); ++k)
        out[k].order = from + std::clamp(out[k].order - top, 0.0, span) / 2;
    };
    column(std::move(left), top);
    column(std::move(right), top + span / 2);
    arrange(std::vector<Line>(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(g->b)),
                              std::make_move_iterator(lines.end())),
            depth + 1, ++regions);
  }
};

}  // namespace

std::vector<OrderedLine> arrange_columns(std::vector<Line> lines) {
  std::vector<OrderedLine> out;
  out.reserve(lines.size());
  Arranger arranger{out};
  arranger.arrange(std::move(lines), 0, 0);
  return out;
}

}  // namespace tolvane::converters::pdf
