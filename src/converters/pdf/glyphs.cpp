#include "converters/pdf/glyphs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

namespace {

// Powers of ten that are exact doubles.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The quick way to widen() a float of the sizes a page has (coordinates and
// font sizes, not whole): its shortest decimal is the number with the fewest
// decimals that reads back as it, and among the numbers with k decimals the
// nearest one is the one to try. With at most nine decimals every step is
// exact in doubles (a float times 10^k fits in 53 bits), so the test against
// the float's rounding interval is exact too. Whatever is not plainly
// decided (a power of two, whose interval is lopsided; a candidate halfway
// between two, or on the interval's edge) is left to the slow way: false.
bool widen_quickly(float f, double& out) {
  const float a = std::fabs(f);
  if (!(a >= 1e-3f && a < 1e7f)) return false;
  int exponent = 0;
  const float fraction = std::frexp(a, &exponent);  // a = fraction · 2^exponent
  if (fraction == 0.5f) return false;
  // Half the distance between neighbouring floats around a.
  const double half_gap = std::ldexp(1.0, exponent - 25);
  for (int k = 1; k <= 9; ++k) {
    const double scaled = static_cast<double>(a) * kPowers[k];
    const double nearest = std::nearbyint(scaled);
    const double miss = std::fabs(scaled - nearest);
    const double limit = half_gap * kPowers[k];
    if (miss == 0.5 || miss == limit) return false;
    if (miss < limit) {
      const double v = nearest / kPowers[k];
      out = f < 0 ? -v : v;
      return true;
    }
  }
  return false;
}

}  // namespace

double widen(float f) {
  if (!std::isfinite(f)) return static_cast<double>(f);
  // Whole numbers below 2^24 are written as themselves.
  if (std::fabs(f) < 16777216.0f && f == std::trunc(f)) return static_cast<double>(f);
  if (double quick = 0; widen_quickly(f, quick)) return quick;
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

// True when the font name, after any subset prefix, names the font family.
bool font_family_is(std::string_view fontname, std::string_view family) {
  const std::size_t plus = fontname.find('+');
  if (plus != std::string_view::npos) fontname.remove_prefix(plus + 1);
  const std::string lower = text::to_lower(fontname.substr(0, family.size()));
  return lower == family;
}

}  // namespace

char32_t symbol_meaning(char32_t c, std::string_view fontname) {
  if (c < 0xF020 || c > 0xF0FF) return c;
  const char32_t code = c - 0xF000;
  if (font_family_is(fontname, "symbol")) {
    switch (code) {
      case 0xB7: return U'•';
      case 0xB0: return U'°';
      case 0xB1: return U'±';
      case 0xA3: return U'≤';
      case 0xB3: return U'≥';
      case 0xB4: return U'×';
      case 0xB8: return U'÷';
      case 0xAE: return U'→';
      case 0x2D: return U'−';
      default: return c;
    }
  }
  if (font_family_is(fontname, "wingdings")) {
    switch (code) {
      case 0x6C: return U'●';
      case 0x6E: return U'■';
      case 0x71: return U'❑';
      case 0x76: return U'❖';
      case 0x9F: return U'•';
      case 0xA7: return U'▪';
      case 0xA8: return U'◻';
      case 0xD8: return U'➢';
      case 0xE0: return U'→';
      case 0xFC: return U'✓';
      default: return c;
    }
  }
  return c;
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
  // Blanks take no place in the order: a blank ends the word of the
  // character the page drew right before it (see blank_follows), never
  // one it merely lies under. Turned text is read by itself.
  bool open = false;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (text::is_space(glyphs[i].c) || glyphs[i].turned_line != 0) {
      open = false;
      continue;
    }
    if (!open || glyphs[i].top != runs.back().top)
      runs.push_back({glyphs[i].top, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
    runs.back().end = static_cast<std::uint32_t>(i + 1);
    open = true;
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

// Forms words from the characters in reading order. A word ends
//  - after a character that the page drew right before a blank: a blank
//    ends the word it follows in drawing order, never one it merely lies
//    under (spreadsheets draw a cell's trailing blanks far into the next
//    cell);
//  - at a gap wider than kWordGap times the font size: text set without
//    blank characters (TeX, Ghostscript) leaves only such gaps between its
//    words, while kerning and tracking inside a word stay well below it;
//  - where the tops lie more than the tolerance apart, and where the font
//    name or the size changes (two font objects of one name are one font).
// A character drawn again at nearly the same place, as fake bold and
// shadows are made, counts once.
struct WordBuilder {
  WordBuilder(const std::vector<std::string>& f, std::vector<Word>& o) : fonts(f), out(o) {}
  const std::vector<std::string>& fonts;
  std::vector<Word>& out;
  const Glyph* last = nullptr;  // last character of the open word
  bool break_after_last = false;  // a blank followed it in drawing order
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
    break_after_last = false;
  }

  bool same_font(const Glyph& g) const {
    if (g.font == last->font) return true;
    const auto name = [&](std::uint32_t f) { return f < fonts.size() ? fonts[f] : std::string(); };
    return name(g.font) == name(last->font);
  }

  bool starts_new_word(const Glyph& g) const {
    return break_after_last || g.x0 > last->x1 + kWordGap * last->size ||
           std::fabs(g.top - last->top) > kWordTolerance || g.size != last->size || !same_font(g);
  }

  bool overstrikes(const Glyph& g) const {
    const float width = last->x1 - last->x0;
    return g.c == last->c && g.size == last->size &&
           std::fabs(g.x0 - last->x0) <= kOverstrike * std::max(width, 0.0f) &&
           std::fabs(g.top - last->top) <= kOverstrike * std::max(width, 0.0f);
  }

  // `blank_next`: the page drew a blank right after this character.
  void add(const Glyph& g, bool blank_next) {
    if (last != nullptr && overstrikes(g)) {
      break_after_last = break_after_last || blank_next;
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
    text::append_utf8(text, symbol_meaning(g.c, g.font < fonts.size() ? fonts[g.font] : ""));
    last = &g;
    break_after_last = blank_next;
  }
};

// True when the page drew a blank right after character i, and where the
// pen leaves it: at its right edge, on its line. A blank drawn elsewhere
// (out of sequence) ends no word; the gap it covers may.
bool blank_follows(const std::vector<Glyph>& glyphs, std::size_t i) {
  if (i + 1 >= glyphs.size() || !text::is_space(glyphs[i + 1].c)) return false;
  const Glyph& g = glyphs[i];
  const Glyph& blank = glyphs[i + 1];
  return std::fabs(blank.x0 - g.x1) <= kWordGap * g.size &&
         std::fabs(blank.top - g.top) <= kWordTolerance;
}

// The words of turned lines, appended in drawing order. A word ends at a
// blank, at a gap along the baseline wider than kWordGap sizes, and where
// the font name or the size changes.
void turned_words(const std::vector<Glyph>& glyphs, const std::vector<std::string>& fonts,
                  std::vector<Word>& out) {
  for (std::size_t begin = 0; begin < glyphs.size();) {
    const std::uint32_t line = glyphs[begin].turned_line;
    std::size_t end = begin + 1;
    while (end < glyphs.size() && glyphs[end].turned_line == line) ++end;
    if (line == 0) {
      begin = end;
      continue;
    }
    float x0 = INFINITY, x1 = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (std::size_t i = begin; i < end; ++i) {
      x0 = std::min(x0, glyphs[i].x0);
      x1 = std::max(x1, glyphs[i].x1);
      top = std::min(top, glyphs[i].top);
      bottom = std::max(bottom, glyphs[i].bottom);
    }
    const std::size_t first = out.size();
    const Glyph* last = nullptr;
    for (std::size_t i = begin; i < end; ++i) {
      const Glyph& g = glyphs[i];
      if (text::is_space(g.c)) {
        last = nullptr;
        continue;
      }
      const auto name = [&](const Glyph& h) { return h.font < fonts.size() ? fonts[h.font] : std::string(); };
      const bool joins = last != nullptr && g.size == last->size && name(g) == name(*last) &&
                         g.along - (last->along + last->advance) <= kWordGap * g.size;
      if (!joins) {
        Word w;
        w.fontname = name(g);
        w.size = widen(g.size);
        out.push_back(std::move(w));
      }
      text::append_utf8(out.back().text, symbol_meaning(g.c, out.back().fontname));
      last = &g;
    }
    for (std::size_t k = first; k < out.size(); ++k) {
      out[k].x0 = widen(x0);
      out[k].x1 = widen(x1);
      out[k].top = widen(top);
      out[k].bottom = widen(bottom);
    }
    begin = end;
  }
}

}  // namespace

std::vector<Word> glyphs_to_words(const std::vector<Glyph>& glyphs,
                                  const std::vector<std::string>& fonts) {
  std::vector<Word> words;
  words.reserve(glyphs.size() / 4 + 1);
  WordBuilder builder(fonts, words);
  const std::vector<Placed> order = reading_order(glyphs);
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && order[k].line != order[k - 1].line) builder.close();
    const std::uint32_t i = order[k].index;
    builder.add(glyphs[i], blank_follows(glyphs, i));
  }
  builder.close();
  turned_words(glyphs, fonts, words);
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
