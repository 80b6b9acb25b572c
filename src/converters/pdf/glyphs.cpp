#include "converters/pdf/glyphs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

double widen(float f) {
  if (!std::isfinite(f)) return static_cast<double>(f);
  // Whole numbers below 2^24 are written as themselves.
  if (std::fabs(f) < 16777216.0f && f == std::trunc(f)) return static_cast<double>(f);
  // The float's shortest decimal form, d.ddde±x, read back as a double. At
  // most nine digits and a power of ten up to 10^22 are exact doubles, so
  // one multiplication or division gives the correctly rounded value.
  char buf[32];
  const auto written = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::int64_t mantissa = 0;
  int digits = 0;
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  for (; p < written.ptr && *p != 'e'; ++p) {
    if (*p == '.') continue;
    mantissa = mantissa * 10 + (*p - '0');
    ++digits;
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), written.ptr, exponent);
  exponent -= digits - 1;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (exponent < -22 || exponent > 22) {
    double d = 0;
    std::from_chars(buf, written.ptr, d);
    return d;
  }
  const double m = static_cast<double>(mantissa);
  const double v = exponent >= 0 ? m * kPowers[exponent] : m / kPowers[-exponent];
  return negative ? -v : v;
}

namespace {

// The glyphs in reading order, each with the number of its line: sorted by
// top, a new line wherever a top lies more than the tolerance below the one
// before it, and each line sorted left to right. Sorts are stable, so
// characters at one place keep the order in which the page drew them.
struct Placed {
  std::uint32_t line;
  std::uint32_t index;
};

std::vector<Placed> reading_order(const std::vector<Glyph>& glyphs) {
  // Stable sort by top, done on runs of neighbouring glyphs that share a
  // top (a page draws its lines a piece at a time), which gives the same
  // order as sorting the glyphs one by one, in a fraction of the time.
  struct Run {
    float top;
    std::uint32_t begin, end;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (runs.empty() || glyphs[i].top != runs.back().top)
      runs.push_back({glyphs[i].top, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
    runs.back().end = static_cast<std::uint32_t>(i + 1);
  }
  const auto higher = [](const Run& a, const Run& b) { return a.top < b.top; };
  if (!std::is_sorted(runs.begin(), runs.end(), higher))
    std::stable_sort(runs.begin(), runs.end(), higher);

  std::vector<Placed> order;
  order.reserve(glyphs.size());
  std::uint32_t line = 0;
  float last_top = 0;
  for (const Run& r : runs) {
    if (!order.empty() && r.top > last_top + kWordTolerance) ++line;
    last_top = r.top;
    for (std::uint32_t i = r.begin; i < r.end; ++i) order.push_back({line, i});
  }
  // Each line left to right.
  const auto left_of = [&](const Placed& a, const Placed& b) {
    return glyphs[a.index].x0 < glyphs[b.index].x0;
  };
  for (std::size_t start = 0; start < order.size();) {
    std::size_t end = start + 1;
    while (end < order.size() && order[end].line == order[start].line) ++end;
    const auto first = order.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = order.begin() + static_cast<std::ptrdiff_t>(end);
    if (!std::is_sorted(first, last, left_of)) std::stable_sort(first, last, left_of);
    start = end;
  }
  return order;
}

// widen() for values that repeat from word to word (the tops, bottoms and
// sizes of one line): the last conversion is kept.
struct Widener {
  float last = std::nanf("");
  double value = 0;
  double operator()(float f) {
    if (f != last) {
      last = f;
      value = widen(f);
    }
    return value;
  }
};

struct WordBuilder {
  WordBuilder(const std::vector<std::string>& f, std::vector<Word>& o) : fonts(f), out(o) {}
  const std::vector<std::string>& fonts;
  std::vector<Word>& out;
  const Glyph* last = nullptr;  // last character of the open word
  float x0 = 0, x1 = 0, top = 0, bottom = 0;
  std::string text;
  Widener top_of, bottom_of, size_of;

  void close() {
    if (last == nullptr) return;
    Word w;
    w.text = std::move(text);
    w.x0 = widen(x0);
    w.x1 = widen(x1);
    w.top = top_of(top);
    w.bottom = bottom_of(bottom);
    w.fontname = last->font < fonts.size() ? fonts[last->font] : std::string();
    w.size = size_of(last->size);
    out.push_back(std::move(w));
    text.clear();
    last = nullptr;
  }

  bool starts_new_word(const Glyph& g) const {
    return g.x0 > last->x1 + kWordTolerance || std::fabs(g.top - last->top) > kWordTolerance ||
           g.font != last->font || g.size != last->size;
  }

  void add(const Glyph& g) {
    if (text::is_space(g.c)) {
      close();
      return;
    }
    if (last != nullptr && starts_new_word(g)) close();
    if (last == nullptr) {
      x0 = g.x0;
      x1 = g.x1;
      top = g.top;
      bottom = g.bottom;
    } else {
      x0 = std::min(x0, g.x0);
      x1 = std::max(x1, g.x1);
      top = std::min(top, g.top);
      bottom = std::max(bottom, g.bottom);
    }
    text::append_utf8(text, g.c);
    last = &g;
  }
};

}  // namespace

std::vector<Word> glyphs_to_words(const std::vector<Glyph>& glyphs,
                                  const std::vector<std::string>& fonts) {
  std::vector<Word> words;
  words.reserve(glyphs.size() / 4 + 1);
  WordBuilder builder(fonts, words);
  const std::vector<Placed> order = reading_order(glyphs);
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && order[k].line != order[k - 1].line) builder.close();
    builder.add(glyphs[order[k].index]);
  }
  builder.close();
  return words;
}

std::string glyphs_to_text(const std::vector<Glyph>& glyphs, const std::vector<std::string>& fonts) {
  std::vector<Word> words = glyphs_to_words(glyphs, fonts);
  // Lines of words, by the same rule as lines of characters.
  std::vector<std::size_t> order(words.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return words[a].top < words[b].top; });
  std::string out;
  double last_top = 0;
  bool first = true;
  std::vector<std::size_t> line;
  const auto flush = [&] {
    std::stable_sort(line.begin(), line.end(),
                     [&](std::size_t a, std::size_t b) { return words[a].x0 < words[b].x0; });
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (k) out += ' ';
      out += words[line[k]].text;
    }
    line.clear();
  };
  for (std::size_t i : order) {
    if (!first && words[i].top > last_top + kWordTolerance) {
      flush();
      out += '\n';
    }
    first = false;
    line.push_back(i);
    last_top = words[i].top;
  }
  flush();
  return out;
}

}  // namespace tolvane::converters::pdf
