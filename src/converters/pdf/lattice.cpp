#include "converters/pdf/lattice.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>

namespace tolvane::converters::pdf {

namespace {

// A segment whose ends differ by less than this across its direction is
// horizontal or vertical; transformations leave a little float noise.
constexpr double kAxisSlack = 0.1;
// Limits that keep a page of hostile drawings from taking minutes.
constexpr std::size_t kMaxRules = 50000;
constexpr std::size_t kMaxCrossings = 100000;
constexpr std::size_t kMaxCellSteps = 5000000;

// A rule along one axis: `at` is its position across the axis (y for a
// horizontal rule, x for a vertical one), [from, to] its extent along it.
struct Rule {
  double at;
  double from;
  double to;
};

void split_axes(const std::vector<Segment>& segments, std::vector<Rule>& horizontal,
                std::vector<Rule>& vertical) {
  for (const Segment& s : segments) {
    const double dx = std::fabs(s.x1 - s.x0);
    const double dy = std::fabs(s.y1 - s.y0);
    if (!std::isfinite(dx) || !std::isfinite(dy)) continue;
    if (dy <= kAxisSlack && dx > kAxisSlack)
      horizontal.push_back({(s.y0 + s.y1) / 2, std::min(s.x0, s.x1), std::max(s.x0, s.x1)});
    else if (dx <= kAxisSlack && dy > kAxisSlack)
      vertical.push_back({(s.x0 + s.x1) / 2, std::min(s.y0, s.y1), std::max(s.y0, s.y1)});
  }
}

// Moves rules that lie within the tolerance of each other (chained, in order
// of position) onto their mean position.
void snap(std::vector<Rule>& rules) {
  std::stable_sort(rules.begin(), rules.end(),
                   [](const Rule& a, const Rule& b) { return a.at < b.at; });
  std::size_t start = 0;
  for (std::size_t i = 1; i <= rules.size(); ++i) {
    if (i < rules.size() && rules[i].at - rules[i - 1].at <= kRuleTolerance) continue;
    double sum = 0;
    for (std::size_t k = start; k < i; ++k) sum += rules[k].at;
    const double mean = sum / static_cast<double>(i - start);
    for (std::size_t k = start; k < i; ++k) rules[k].at = mean;
    start = i;
  }
}

// Joins rules on one line whose ends lie within the tolerance, then drops
// what is shorter than the tolerance. Rules must be snapped (sorted by at).
std::vector<Rule> join(std::vector<Rule> rules) {
  std::stable_sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) {
    return a.at < b.at || (a.at == b.at && a.from < b.from);
  });
  std::vector<Rule> joined;
  for (const Rule& r : rules) {
    if (!joined.empty() && joined.back().at == r.at && r.from <= joined.back().to + kRuleTolerance)
      joined.back().to = std::max(joined.back().to, r.to);
    else
      joined.push_back(r);
  }
  std::vector<Rule> kept;
  for (const Rule& r : joined)
    if (r.to - r.from >= kRuleTolerance) kept.push_back(r);
  return kept;
}

struct Crossing {
  std::vector<std::size_t> horizontal;  // rules through this point
  std::vector<std::size_t> vertical;
};

using Point = std::pair<double, double>;  // (x, y)

bool share(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
  for (std::size_t x : a)
    if (std::find(b.begin(), b.end(), x) != b.end()) return true;
  return false;
}

std::map<Point, Crossing> crossings(const std::vector<Rule>& horizontal,
                                    const std::vector<Rule>& vertical) {
  // Vertical rules sorted by x (join() left them sorted by position).
  std::map<Point, Crossing> points;
  std::size_t count = 0;
  for (std::size_t h = 0; h < horizontal.size(); ++h) {
    const Rule& hr = horizontal[h];
    auto it = std::lower_bound(vertical.begin(), vertical.end(), hr.from - kRuleTolerance,
                               [](const Rule& r, double x) { return r.at < x; });
    for (; it != vertical.end() && it->at <= hr.to + kRuleTolerance; ++it) {
      if (hr.at < it->from - kRuleTolerance || hr.at > it->to + kRuleTolerance) continue;
      if (++count > kMaxCrossings) throw TableSearchError("too many rule crossings");
      Crossing& c = points[{it->at, hr.at}];
      c.horizontal.push_back(h);
      c.vertical.push_back(static_cast<std::size_t>(it - vertical.begin()));
    }
  }
  return points;
}

// The smallest cell whose top-left corner is each crossing: the nearest
// crossing below joined to it by a vertical rule, the nearest crossing to
// its right joined by a horizontal rule, and the fourth corner joined to
// both.
std::vector<Box> cells(const std::map<Point, Crossing>& points) {
  // Points come sorted by (x, y), so both lists fill in ascending order.
  std::map<double, std::vector<double>> column;  // x -> ys
  std::map<double, std::vector<double>> row;     // y -> xs
  for (const auto& [p, c] : points) {
    column[p.first].push_back(p.second);
    row[p.second].push_back(p.first);
  }
  std::vector<Box> out;
  std::size_t steps = 0;
  for (const auto& [p, here] : points) {
    const auto& ys = column[p.first];
    const auto& xs = row[p.second];
    auto below = std::upper_bound(ys.begin(), ys.end(), p.second);
    auto right0 = std::upper_bound(xs.begin(), xs.end(), p.first);
    bool found = false;
    for (; below != ys.end() && !found; ++below) {
      if (++steps > kMaxCellSteps) throw TableSearchError("too many cell candidates");
      const Crossing& b = points.at({p.first, *below});
      if (!share(here.vertical, b.vertical)) continue;
      for (auto right = right0; right != xs.end(); ++right) {
        if (++steps > kMaxCellSteps) throw TableSearchError("too many cell candidates");
        const Crossing& r = points.at({*right, p.second});
        if (!share(here.horizontal, r.horizontal)) continue;
        auto corner = points.find({*right, *below});
        if (corner == points.end()) continue;
        if (share(corner->second.vertical, r.vertical) &&
            share(corner->second.horizontal, b.horizontal)) {
          out.push_back({p.first, p.second, *right, *below});
          found = true;
          break;
        }
      }
    }
  }
  return out;
}

std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// Cells that share a corner, directly or through other cells, form a table.
std::vector<std::vector<Box>> group(const std::vector<Box>& all) {
  std::vector<std::size_t> parent(all.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  std::map<Point, std::size_t> owner;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Box& c = all[i];
    for (const Point& corner :
         {Point{c.x0, c.top}, Point{c.x1, c.top}, Point{c.x0, c.bottom}, Point{c.x1, c.bottom}}) {
      auto [it, fresh] = owner.emplace(corner, i);
      if (!fresh) parent[find_root(parent, i)] = find_root(parent, it->second);
    }
  }
  std::map<std::size_t, std::size_t> index_of_root;
  std::vector<std::vector<Box>> groups;
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto [it, fresh] = index_of_root.emplace(find_root(parent, i), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(all[i]);
  }
  return groups;
}

RuledTable make_table(const std::vector<Box>& cells_of_table) {
  RuledTable t;
  t.bbox = cells_of_table.front();
  std::vector<double> xs, tops;
  for (const Box& c : cells_of_table) {
    t.bbox.x0 = std::min(t.bbox.x0, c.x0);
    t.bbox.top = std::min(t.bbox.top, c.top);
    t.bbox.x1 = std::max(t.bbox.x1, c.x1);
    t.bbox.bottom = std::max(t.bbox.bottom, c.bottom);
    xs.push_back(c.x0);
    tops.push_back(c.top);
  }
  for (auto* v : {&xs, &tops}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  t.grid.assign(tops.size(), std::vector<std::optional<Box>>(xs.size()));
  for (const Box& c : cells_of_table) {
    const auto r = std::lower_bound(tops.begin(), tops.end(), c.top) - tops.begin();
    const auto k = std::lower_bound(xs.begin(), xs.end(), c.x0) - xs.begin();
    t.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = c;
  }
  return t;
}

}  // namespace

std::vector<RuledTable> find_ruled_tables(const std::vector<Segment>& segments) {
  std::vector<Rule> horizontal, vertical;
  split_axes(segments, horizontal, vertical);
  if (horizontal.empty() || vertical.empty()) return {};
  snap(horizontal);
  snap(vertical);
  horizontal = join(std::move(horizontal));
  vertical = join(std::move(vertical));
  if (horizontal.size() > kMaxRules || vertical.size() > kMaxRules)
    throw TableSearchError("too many rules");

  std::vector<RuledTable> tables;
  for (const auto& g : group(cells(crossings(horizontal, vertical)))) tables.push_back(make_table(g));
  std::stable_sort(tables.begin(), tables.end(), [](const RuledTable& a, const RuledTable& b) {
    return a.bbox.top < b.bbox.top || (a.bbox.top == b.bbox.top && a.bbox.x0 < b.bbox.x0);
  });
  return tables;
}

}  // namespace tolvane::converters::pdf
