#include "converters/pdf/glyphs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

double widen(float f) {
  if (!std::isfinite(f)) return static_cast<double>(f);
  char buf[64];
  const auto written = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, written.ptr, d);
  return d;
}

namespace {

// Indices of the glyphs in reading order, cut into lines: sorted by top,
// a new line wherever a top lies more than the tolerance below the one
// before it, and each line sorted left to right. Sorts are stable, so
// characters at one place keep the order in which the page drew them.
std::vector<std::vector<std::size_t>> reading_lines(const std::vector<Glyph>& glyphs) {
  std::vector<std::size_t> order(glyphs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return glyphs[a].top < glyphs[b].top; });
  std::vector<std::vector<std::size_t>> lines;
  float last_top = 0;
  for (std::size_t i : order) {
    if (lines.empty() || glyphs[i].top > last_top + kWordTolerance) lines.emplace_back();
    lines.back().push_back(i);
    last_top = glyphs[i].top;
  }
  for (auto& line : lines)
    std::stable_sort(line.begin(), line.end(),
                     [&](std::size_t a, std::size_t b) { return glyphs[a].x0 < glyphs[b].x0; });
  return lines;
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
  WordBuilder builder(fonts, words);
  for (const auto& line : reading_lines(glyphs)) {
    for (std::size_t i : line) builder.add(glyphs[i]);
    builder.close();
  }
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
