#include "converters/pdf/lines.hpp"

#include <algorithm>
#include <cmath>

#include "markdown/escape.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

namespace {

using text::Regex;

// The short marks end at a word boundary. They end in a word character, so
// the boundary is only "no word character next": said that way, the pattern
// holds one copy of the (long) word class instead of the four of a boundary,
// which makes it several times quicker to compile.
const Regex& bold_re() {
  static const Regex re(R"(bold|black|heavy|semibold|demibold|[-,]bd(?!\w))", Regex::kIgnoreCase);
  return re;
}
const Regex& italic_re() {
  static const Regex re(R"(italic|oblique|[-,]it(?!\w))", Regex::kIgnoreCase);
  return re;
}
const Regex& mono_re() {
  static const Regex re("courier|consolas|mono|menlo|inconsolata|firacode|sourcecodepro|lucidaconsole",
                        Regex::kIgnoreCase);
  return re;
}

// "@", "://", or "www." at the start in any case: the word may be an address.
bool looks_like_link(std::string_view s) {
  if (s.find('@') != std::string_view::npos || s.find("://") != std::string_view::npos) return true;
  if (s.size() < 4) return false;
  for (std::size_t i = 0; i < 3; ++i)
    if (s[i] != 'w' && s[i] != 'W') return false;
  return s[3] == '.';
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit = s.find(from); hit != std::string_view::npos; hit = s.find(from, pos)) {
    out.append(s, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(s, pos);
  return out;
}

// Writes the pieces of a line, with emphasis and without (for headings) at
// once: words of one style gather into a run; a run closes when the style
// changes and becomes a piece; pieces are joined with single blanks.
class LineWriter {
 public:
  LineWriter(std::string* emphasised, std::string* plain) : emphasised_(emphasised), plain_(plain) {}

  void add(const Word& w, const RunStyle& style) {
    if (has_words_ && !(style == style_)) flush();
    if (has_words_) run_ += ' ';
    append_escaped_word(run_, w.text);
    has_words_ = true;
    style_ = style;
  }

  void finish() { flush(); }

 private:
  static void append(std::string* out, bool first, std::string_view mark, std::string_view core) {
    if (out == nullptr) return;
    if (!first) *out += ' ';
    *out += mark;
    *out += core;
    *out += mark;
  }

  void flush() {
    if (!has_words_) return;
    has_words_ = false;
    std::string_view core = text::trim(run_);
    if (!core.empty()) {
      const bool first = first_piece_;
      first_piece_ = false;
      if (style_.mono) {
        std::string code(core);
        if (code.find('\\') != std::string::npos) {
          code = replace_all(code, "\\\\", "\\");
          code = replace_all(code, "\\*", "*");
          code = replace_all(code, "\\_", "_");
        }
        append(emphasised_, first, "`", code);
        append(plain_, first, "`", code);
      } else {
        const std::string_view mark = style_.bold && style_.italic ? "***"
                                      : style_.bold                ? "**"
                                      : style_.italic              ? "*"
                                                                   : "";
        append(emphasised_, first, mark, core);
        append(plain_, first, "", core);
      }
    }
    run_.clear();
  }

  std::string* emphasised_;
  std::string* plain_;
  std::string run_;  // the open run's escaped texts joined with blanks
  RunStyle style_;
  bool has_words_ = false;
  bool first_piece_ = true;
};

void write_line(const std::vector<Word>& words, StyleCache& styles, std::string* emphasised,
                std::string* plain) {
  LineWriter writer(emphasised, plain);
  // Neighbouring words nearly always share a font name.
  const std::string* last_font = nullptr;
  const RunStyle* style = nullptr;
  for (const Word& w : words) {
    if (last_font == nullptr || *last_font != w.fontname) {
      style = &styles.of(w.fontname);
      last_font = &w.fontname;
    }
    writer.add(w, *style);
  }
  writer.finish();
}

}  // namespace

bool is_bold(std::string_view fontname) { return bold_re().search(fontname).has_value(); }
bool is_italic(std::string_view fontname) { return italic_re().search(fontname).has_value(); }
bool is_mono(std::string_view fontname) { return mono_re().search(fontname).has_value(); }

RunStyle run_style(std::string_view fontname) {
  return {is_bold(fontname), is_italic(fontname), is_mono(fontname)};
}

const RunStyle& StyleCache::of(const std::string& fontname) {
  auto it = styles_.find(fontname);
  if (it == styles_.end()) it = styles_.emplace(fontname, run_style(fontname)).first;
  return it->second;
}

void append_escaped_word(std::string& out, std::string_view word) {
  // Most words hold nothing to escape; an address stays whole.
  if (word.find_first_of("\\*_") == std::string_view::npos || looks_like_link(word))
    out += word;
  else
    markdown::append_escaped(out, word, markdown::kPdf);
}

std::string escape_inline(std::string_view word) {
  std::string out;
  out.reserve(word.size() + 4);
  append_escaped_word(out, word);
  return out;
}

std::vector<Line> words_to_lines(std::vector<Word> words, double y_tol) {
  // Ties in the rounding go to the even step (the default rounding mode).
  std::vector<std::pair<double, std::size_t>> order;  // (bucket, index)
  order.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i)
    order.emplace_back(std::nearbyint(words[i].top / y_tol), i);
  const auto before = [&](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && words[a.second].x0 < words[b.second].x0);
  };
  // Pages mostly come in reading order already.
  if (!std::is_sorted(order.begin(), order.end(), before))
    std::stable_sort(order.begin(), order.end(), before);
  std::vector<Line> lines;
  double line_top = 0;
  for (const auto& [bucket, i] : order) {
    Word& w = words[i];
    if (lines.empty() || std::fabs(w.top - line_top) > y_tol) {
      lines.emplace_back();
      line_top = w.top;
    }
    lines.back().push_back(std::move(w));
  }
  const auto left_of = [](const Word& a, const Word& b) { return a.x0 < b.x0; };
  for (Line& line : lines)
    if (!std::is_sorted(line.begin(), line.end(), left_of))
      std::stable_sort(line.begin(), line.end(), left_of);
  return lines;
}

std::string line_to_markdown(const std::vector<Word>& words, bool emphasis, StyleCache* styles) {
  StyleCache own;
  std::string out;
  write_line(words, styles ? *styles : own, emphasis ? &out : nullptr, emphasis ? nullptr : &out);
  return out;
}

LineMarkdown line_markdown(const std::vector<Word>& words, StyleCache& styles) {
  LineMarkdown out;
  write_line(words, styles, &out.markdown, &out.heading);
  return out;
}

std::string plain(const std::vector<Word>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    out += words[i].text;
  }
  return out;
}

}  // namespace tolvane::converters::pdf
