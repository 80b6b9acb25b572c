/*
 * Turns a page of positioned words into Markdown blocks in two steps. The first renders the
 * tables, takes out the words inside them, puts the remaining words into ordered lines and stores
 * what each line could become (body text, heading, list item) in one shared string, with offsets
 * and flags. The second needs just that result and a list of heading sizes, so one prepared page
 * can be rendered under different levels. Whether a line continues its predecessor is settled in
 * the first step, because the measures it depends on are not kept.
 */
#include "converters/pdf/layout.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "converters/pdf/columns.hpp"
#include "converters/pdf/lines.hpp"
#include "converters/pdf/tables.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

namespace {

// Lines this long are body text whatever their size.
constexpr std::size_t kMaxHeadingChars = 140;
// A line continues the one before only when their sizes differ by less than
// this, and when the gap between them is less than this many sizes.
constexpr double kSameSize = 0.6;
constexpr double kCloseGap = 1.15;
// A line ending this close (in sizes) to the page's right edge is full.
constexpr double kFullLine = 1.6;
// A line without closing punctuation that is longer than this hangs.
constexpr std::size_t kHangingChars = 45;
// Two lines of one heading level closer than this many sizes are one heading.
constexpr double kHeadingGap = 1.4;

bool is_bullet_glyph(char32_t c) {
  switch (c) {
    case U'•': case U'▪': case U'◦': case U'‣': case U'∙': case U'·': case U'●':
    case U'○': case U'■': case U'□': case U'–': case U'—': case U'-': case U'*':
      return true;
    default:
      return false;
  }
}

bool only_bullet_glyphs(std::string_view s) {
  for (std::size_t i = 0; i < s.size();)
    if (!is_bullet_glyph(text::next_cp(s, i))) return false;
  return !s.empty();
}

// Compiled once, on first use. White space must follow the dot or bracket, so "3. Scope" matches
// while "3.5 mm" and "2024. " do not.
const text::Regex& numbered_re() {
  static const text::Regex re(R"(^(\d{1,3}|[a-zA-Z]|[ivxIVX]{1,5})[.)]\s+)");
  return re;
}

// A quote or bracket after the full stop hides it, so such a line still counts as open.
bool ends_sentence(std::string_view s) {
  if (s.empty()) return false;
  const char32_t last = text::cp_before(s, s.size());
  return last == '.' || last == '!' || last == '?' || last == ':' || last == ';' || last == U'…';
}

// The list-item text of a line, when it is one.
std::optional<std::string> item_text(const Line& line, std::string_view raw,
                                     const std::string& markdown, StyleCache& styles) {
  if (line.size() > 1 && only_bullet_glyphs(line.front().text))
    return "- " + line_to_markdown(std::vector<Word>(line.begin() + 1, line.end()), true, &styles);
  // A marker, a blank and at least one character of content.
  if (text::length(raw) > 2) {
    std::size_t i = 0;
    const char32_t first = text::next_cp(raw, i);
    if (is_bullet_glyph(first) && text::cp_at(raw, i) == ' ') {
      // The marker is cut from the Markdown, not from raw, so that the styling of the text
      // survives. Backslashes are skipped too, as the marker may be escaped: from "\- a", start
      // moves over the backslash, the hyphen and the blank, and the result is "- a".
      std::size_t start = 0;
      while (start < markdown.size()) {
        std::size_t next = start;
        const char32_t c = text::next_cp(markdown, next);
        if (!is_bullet_glyph(c) && c != '\\' && c != ' ') break;
        start = next;
      }
      return "- " + std::string(text::trim(std::string_view(markdown).substr(start)));
    }
  }
  // A numbered item keeps its own number and gets no "- ".
  if (numbered_re().search(raw)) return markdown;
  return std::nullopt;
}

// What the continuation test reads of a line.
struct Measures {
  double top = 0;
  double bottom = 0;
  double size = 0;
  double end = 0;  // x1 of the last word
  std::string raw;
  bool isolated = false;  // a contents line or letter-spaced: never joins
};

// The line must hold at least one word. The top is that of the first word, while bottom and size
// are the largest found in the line.
Measures measure(const Line& line) {
  Measures m;
  m.top = line.front().top;
  m.bottom = line.front().bottom;
  m.size = line.front().size;
  for (const Word& w : line) {
    m.bottom = std::max(m.bottom, w.bottom);
    m.size = std::max(m.size, w.size);
  }
  m.end = line.back().x1;
  m.raw = std::string(text::trim(plain(line)));
  m.isolated = has_contents_leader(m.raw) || spaced_out(m.raw);
  return m;
}

// At size 10 the gap must stay under 11.5 units, and the previous line must end within 16 units of
// the edge or be hanging. A full line is continued even if it ends in a full stop. A negative gap
// passes, as when the text goes on higher up in another column. The negated comparisons make a NaN
// size or gap answer false.
bool continues(const Measures& prev, const Measures& line, double right_edge) {
  if (!(std::fabs(prev.size - line.size) < kSameSize)) return false;
  if (!(line.top - prev.bottom < kCloseGap * line.size)) return false;
  const bool full = prev.end >= right_edge - kFullLine * line.size;
  const bool hanging = text::length(prev.raw) > kHangingChars && !ends_sentence(prev.raw);
  if (!full && !hanging) return false;
  return !prev.isolated && !line.isolated;
}

// For each region of lines (the whole page, or one column), the ends of
// its lines, sorted; the one at 85% of the way.
std::vector<double> right_edges(const std::vector<OrderedLine>& lines) {
  std::uint32_t regions = 0;
  for (const OrderedLine& l : lines) regions = std::max(regions, l.region + 1);
  std::vector<std::vector<double>> ends(regions);
  for (const OrderedLine& l : lines) ends[l.region].push_back(l.line.back().x1);
  std::vector<double> edges(regions, 0);
  for (std::uint32_t r = 0; r < regions; ++r) {
    if (ends[r].empty()) continue;
    std::sort(ends[r].begin(), ends[r].end());
    // Taking the 85% mark instead of the maximum keeps a few overlong lines from moving the edge.
    // With 20 lines this is index 17, with one line index 0; the index stays below the size.
    edges[r] = ends[r][ends[r].size() * 85 / 100];
  }
  return edges;
}

void set_rel_top(std::vector<Block>& blocks, double height) {
  for (Block& b : blocks) b.rel_top = b.top / height;
}

}  // namespace

// The views returned here and below point into the page's text and last no longer than it does.
std::string_view PreparedPage::markdown(const PreparedLine& l) const {
  return std::string_view(text).substr(l.begin, l.markdown_size);
}
// A heading is stored only where it differs from the Markdown. The flag is needed because a stored
// heading may itself be empty.
std::string_view PreparedPage::heading(const PreparedLine& l) const {
  if (!l.has_heading) return markdown(l);
  return std::string_view(text).substr(l.begin + l.markdown_size, l.heading_size);
}
std::string_view PreparedPage::item(const PreparedLine& l) const {
  return std::string_view(text).substr(l.begin + l.markdown_size + l.heading_size, l.item_size);
}

// Going through decimal text gives the very double that the printed number reads back as, so
// results can be compared with ==: 11.96 becomes "12.0" and then 12.
double round_tenth(double v) {
  if (!std::isfinite(v)) return v;
  char buf[400];  // room for the largest double written in full
  const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  double out = v;
  std::from_chars(buf, written.ptr, out);
  return out;
}

bool spaced_out(std::string_view raw) {
  const auto tokens = text::split_whitespace(raw);
  if (tokens.size() < 5) return false;
  std::size_t single = 0;
  for (std::string_view t : tokens)
    if (text::length(t) == 1) ++single;
  // At least 70% of the tokens are single characters, in whole numbers: 4 of 5 pass (40 >= 35), 3
  // of 5 do not (30 < 35).
  return 10 * single >= 7 * tokens.size();
}

// For "Intro ..... 12" the scan counts two digits, skips the blank and counts five dots, so it
// answers true.
bool has_contents_leader(std::string_view raw) {
  // "\.{4,}\s*\d+\s*$" read from the end, which cannot backtrack on a long
  // run of dots.
  std::size_t i = raw.size();
  const auto skip_space = [&] {
    while (i > 0) {
      std::size_t j = i;
      if (!text::is_space(text::prev_cp(raw, j))) break;
      i = j;
    }
  };
  skip_space();
  std::size_t digits = 0;
  while (i > 0) {
    std::size_t j = i;
    if (!text::is_decimal_digit(text::prev_cp(raw, j))) break;
    i = j;
    ++digits;
  }
  if (digits == 0) return false;
  skip_space();
  std::size_t dots = 0;
  while (i > 0 && raw[i - 1] == '.') {
    --i;
    ++dots;
  }
  return dots >= 4;
}

PreparedPage prepare_page(Page page, bool detect_tables) {
  PreparedPage out;
  // Block positions are later divided by this height, so zero and non-finite values are replaced
  // by 1.
  out.height = (page.height != 0 && std::isfinite(page.height)) ? page.height : 1;

  std::vector<Box> boxes;
  if (detect_tables) {
    try {
      for (const Table& t : page.tables) {
        if (t.rows.empty()) continue;
        // A table that yields no Markdown adds no box either, so its words stay in the text.
        auto md = table_to_markdown(t.rows);
        if (!md) continue;
        Block b;
        b.kind = BlockKind::table;
        b.text = std::move(*md);
        b.top = t.bbox.top;
        b.bottom = t.bbox.bottom;
        out.tables.push_back(std::move(b));
        boxes.push_back(t.bbox);
      }
    } catch (const std::exception&) {
      // A failed table ends the page's table search; what was found stays
      // and the remaining tables' words are read as text.
    }
  }

  std::vector<Word> words = std::move(page.words);
  if (!boxes.empty())
    std::erase_if(words, [&](const Word& w) {
      return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return inside(b, w); });
    });
  if (words.empty()) return out;

  const std::vector<OrderedLine> lines = arrange_columns(words_to_lines(std::move(words)));
  const std::vector<double> edges = right_edges(lines);
  StyleCache styles;
  Measures prev;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i].line;
    const double edge = edges[lines[i].region];
    Measures m = measure(line);
    PreparedLine p;
    p.top = m.top;
    p.order = lines[i].order;
    p.bottom = m.bottom;
    p.size = m.size;
    p.blank = m.raw.empty();
    // The first line has no predecessor. A blank line does become prev, so the line after it is
    // tested against the blank one.
    p.continues = i > 0 && continues(prev, m, edge);
    p.begin = static_cast<std::uint32_t>(out.text.size());
    if (!p.blank) {
      // Measured on the raw text, so that markup does not count towards the limit.
      p.short_enough = text::length(m.raw) <= kMaxHeadingChars;
      LineMarkdown both = line_markdown(line, styles);
      const std::string markdown(text::trim(both.markdown));
      const std::string heading(text::trim(both.heading));
      const auto item = item_text(line, m.raw, markdown, styles);
      // The accessors compute their offsets from this order: Markdown, heading, item.
      out.text += markdown;
      p.markdown_size = static_cast<std::uint32_t>(markdown.size());
      if (heading != markdown) {
        out.text += heading;
        p.has_heading = true;
        p.heading_size = static_cast<std::uint32_t>(heading.size());
      }
      if (item) {
        out.text += *item;
        p.is_item = true;
        p.item_size = static_cast<std::uint32_t>(item->size());
      }
    }
    out.lines.push_back(p);
    prev = std::move(m);
  }
  out.lines.shrink_to_fit();
  out.text.shrink_to_fit();
  return out;
}

// Tables come first in the result and text blocks follow in line order; top and order tell where
// each belongs.
std::vector<Block> render_prepared(const PreparedPage& page, const HeadingLevels& levels) {
  std::vector<Block> blocks = page.tables;
  Block para;
  std::vector<std::string_view> para_lines;
  // Has to run before another block is appended, or the open paragraph would land behind it.
  const auto close_para = [&] {
    if (para_lines.empty()) return;
    para.kind = BlockKind::para;
    para.text.clear();
    for (std::size_t k = 0; k < para_lines.size(); ++k) {
      if (k) para.text += ' ';
      para.text += para_lines[k];
    }
    blocks.push_back(std::move(para));
    para = Block();
    para_lines.clear();
  };
  const auto level_of = [&](double size) {
    // Exact comparison works only if the sizes in levels were rounded the same way.
    const double key = round_tenth(size);
    for (const auto& [s, level] : levels)
      if (s == key) return level;
    return 0;
  };

  for (const PreparedLine& line : page.lines) {
    if (line.blank) continue;
    const int level = level_of(line.size);
    // Tested before list items, so "1. Scope" in a heading size becomes a heading. An overlong
    // line of that size falls through to body text.
    if (level != 0 && line.short_enough) {
      close_para();
      const std::string_view text = page.heading(line);
      if (!blocks.empty() && blocks.back().kind == BlockKind::heading &&
          blocks.back().level == level && line.top - blocks.back().bottom < kHeadingGap * line.size) {
        blocks.back().text += ' ';
        blocks.back().text += text;
        blocks.back().bottom = line.bottom;
      } else {
        Block h;
        h.kind = BlockKind::heading;
        h.text = std::string(text);
        h.top = line.top;
        h.order = line.order;
        h.bottom = line.bottom;
        h.level = level;
        blocks.push_back(std::move(h));
      }
      continue;
    }
    if (line.is_item) {
      close_para();
      Block b;
      b.kind = BlockKind::bullet;
      b.text = std::string(page.item(line));
      b.top = line.top;
      b.order = line.order;
      b.bottom = line.bottom;
      blocks.push_back(std::move(b));
      continue;
    }
    // An open paragraph would mean that the bullet is no longer the latest text, so the line joins
    // the bullet only when none is open.
    if (line.continues && para_lines.empty() && !blocks.empty() &&
        blocks.back().kind == BlockKind::bullet) {
      blocks.back().text += ' ';
      blocks.back().text += page.markdown(line);
      blocks.back().bottom = line.bottom;
      continue;
    }
    // A continuing line with no paragraph open, such as one after a heading, simply starts a new
    // one.
    if (!para_lines.empty() && !line.continues) close_para();
    if (para_lines.empty()) {
      para.top = line.top;
      para.order = line.order;
    }
    para.bottom = line.bottom;
    para_lines.push_back(page.markdown(line));
  }
  close_para();
  set_rel_top(blocks, page.height);
  return blocks;
}

// Works on a copy of the page, since preparing moves the words out.
std::vector<Block> render_page(const Page& page, const HeadingLevels& levels, bool detect_tables) {
  return render_prepared(prepare_page(page, detect_tables), levels);
}

}  // namespace tolvane::converters::pdf
