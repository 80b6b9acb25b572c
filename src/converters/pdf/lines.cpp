#include "converters/pdf/lines.hpp"

#include <algorithm>
#include <cmath>

#include "postprocess/conventions.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

namespace {

using text::Regex;

const Regex& bold_re() {
  static const Regex re(R"(bold|black|heavy|semibold|demibold|[-,]bd\b)", Regex::kIgnoreCase);
  return re;
}
const Regex& italic_re() {
  static const Regex re(R"(italic|oblique|[-,]it\b)", Regex::kIgnoreCase);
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

// The pieces of a line under construction: the open run and the pieces
// already closed.
struct Runs {
  bool emphasis;
  std::vector<std::string> pieces;
  std::vector<std::string> texts;
  RunStyle style;

  void flush() {
    if (texts.empty()) return;
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i) joined += ' ';
      joined += texts[i];
    }
    texts.clear();
    std::string core(text::trim(joined));
    if (core.empty()) return;
    if (style.mono) {
      core = replace_all(core, "\\\\", "\\");
      core = replace_all(core, "\\*", "*");
      core = replace_all(core, "\\_", "_");
      pieces.push_back("`" + core + "`");
    } else if (emphasis && style.bold && style.italic) {
      pieces.push_back("***" + core + "***");
    } else if (emphasis && style.bold) {
      pieces.push_back("**" + core + "**");
    } else if (emphasis && style.italic) {
      pieces.push_back("*" + core + "*");
    } else {
      pieces.push_back(std::move(core));
    }
  }
};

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

std::string escape_inline(std::string_view word) {
  if (looks_like_link(word)) return std::string(word);
  std::string out;
  out.reserve(word.size());
  for (char c : word) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '*')
      out += "\\*";
    else
      out += c;
  }
  return postprocess::escape_underscores(out);
}

std::vector<Line> words_to_lines(std::vector<Word> words, double y_tol) {
  // Ties in the rounding go to the even step (the default rounding mode).
  const auto bucket = [y_tol](const Word& w) { return std::nearbyint(w.top / y_tol); };
  std::stable_sort(words.begin(), words.end(), [&](const Word& a, const Word& b) {
    const double ba = bucket(a), bb = bucket(b);
    return ba < bb || (ba == bb && a.x0 < b.x0);
  });
  std::vector<Line> lines;
  double line_top = 0;
  for (Word& w : words) {
    if (lines.empty() || std::fabs(w.top - line_top) > y_tol) {
      lines.emplace_back();
      line_top = w.top;
    }
    lines.back().push_back(std::move(w));
  }
  for (Line& line : lines)
    std::stable_sort(line.begin(), line.end(),
                     [](const Word& a, const Word& b) { return a.x0 < b.x0; });
  return lines;
}

std::string line_to_markdown(const std::vector<Word>& words, bool emphasis, StyleCache* styles) {
  Runs runs{emphasis, {}, {}, {}};
  StyleCache own;
  if (styles == nullptr) styles = &own;
  // Neighbouring words nearly always share a font name.
  const std::string* last_font = nullptr;
  RunStyle last_style;
  for (const Word& w : words) {
    if (last_font == nullptr || *last_font != w.fontname) {
      last_style = styles->of(w.fontname);
      last_font = &w.fontname;
    }
    if (!runs.texts.empty() && !(last_style == runs.style)) runs.flush();
    runs.texts.push_back(escape_inline(w.text));
    runs.style = last_style;
  }
  runs.flush();
  std::string out;
  for (std::size_t i = 0; i < runs.pieces.size(); ++i) {
    if (i) out += ' ';
    out += runs.pieces[i];
  }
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
