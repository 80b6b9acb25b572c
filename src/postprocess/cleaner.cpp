#include "postprocess/cleaner.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/unicode.hpp"

namespace tolvane::postprocess {

namespace {

// A run must hold this many single-letter lines before it is noise.
constexpr int kMinLetterRun = 3;
// A letter-spaced line has at least this many tokens...
constexpr std::size_t kMinSpacedTokens = 6;
// ...of which at least 7 in 10 are one character long.
constexpr std::size_t kSpacedNum = 7, kSpacedDen = 10;
// A contact line is de-duplicated from this many occurrences on...
constexpr std::size_t kMinContactRepeats = 3;
// ...when its trimmed text is at most this long (in characters).
constexpr std::size_t kMaxContactLength = 200;
// Marks a repeated contact text whose first line has been kept.
constexpr std::size_t kSeen = static_cast<std::size_t>(-1);

// Marks of letterhead and footer contact lines, looked for in lower case.
constexpr std::array<std::string_view, 7> MARCAS = {
    "@", "www.", "http", "+57", "\xF0\x9F\x93\x9E" /* 📞 */, "\xE2\x9C\x89" /* ✉ */,
    "\xF0\x9F\x8C\x90" /* 🌐 */};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Lower-casing can only produce the ASCII letters of "www." and "http" from
// those same letters in either case, so an ASCII case-insensitive search
// finds exactly what a search of the lower-cased line would.
bool has_contact_mark(std::string_view t) {
  const auto at = [&](std::size_t i, std::string_view mark) {
    if (t.size() - i < mark.size()) return false;
    for (std::size_t k = 0; k < mark.size(); ++k) {
      char c = t[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != mark[k]) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    switch (t[i]) {
      case '@': return true;
      case '+': if (at(i, MARCAS[3])) return true; break;
      case 'w': case 'W': if (at(i, MARCAS[1])) return true; break;
      case 'h': case 'H': if (at(i, MARCAS[2])) return true; break;
      case '\xF0': if (at(i, MARCAS[4]) || at(i, MARCAS[6])) return true; break;
      case '\xE2': if (at(i, MARCAS[5])) return true; break;
      default: break;
    }
  }
  return false;
}

bool is_single_char(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  text::next_cp(s, i);
  return i == s.size();
}

// At least kMinSpacedTokens whitespace-separated tokens, at least 70 % of
// them one character long.
bool is_letter_spaced(std::string_view t) {
  std::size_t tokens = 0, singles = 0;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t chars = 0;
    while (i < t.size()) {
      std::size_t k = i;
      if (text::is_space(text::next_cp(t, k))) break;
      i = k;
      ++chars;
    }
    if (chars > 0) {
      ++tokens;
      singles += chars == 1;
    }
    while (i < t.size()) {
      std::size_t k = i;
      if (!text::is_space(text::next_cp(t, k))) break;
      i = k;
    }
  }
  return tokens >= kMinSpacedTokens && kSpacedDen * singles >= kSpacedNum * tokens;
}

// One line of the text and what the passes learn about it. Kept small: a
// text of a million short lines makes a million of these.
struct Line {
  std::string_view text;  // the line as cut, later without trailing blanks
  bool is_protected = false;
  bool single_letter = false;
  bool blank = false;
  bool kept = true;
  bool contact = false;  // could be a repeated contact line
};

}  // namespace

bool es_letra_suelta(std::string_view line) {
  std::string_view t = text::trim(line);
  return is_single_char(t) && text::is_letter(text::cp_at(t, 0));
}

std::string clean_markdown(std::string_view input) {
  std::vector<Line> lines;
  lines.reserve(input.size() / 32);
  // Code fences, table rows, comments and indented code are never noise.
  bool fence = false;
  text::for_each_line(input, [&](std::string_view l) {
    Line line{l};
    std::string_view t = text::trim(l);
    if (starts_with(t, "```") || starts_with(t, "~~~")) {
      fence = !fence;
      line.is_protected = true;
    } else {
      line.is_protected = fence || starts_with(t, "|") || starts_with(t, "<!--") ||
                          starts_with(l, "    ");
    }
    line.blank = t.empty();
    line.single_letter = !line.is_protected && is_single_char(t) && text::is_letter(text::cp_at(t, 0));
    lines.push_back(line);
  });

  // Letters left one per line by the layout, three or more together
  // (blank lines may stand between them).
  for (std::size_t i = 0; i < lines.size();) {
    if (!lines[i].single_letter) {
      ++i;
      continue;
    }
    std::size_t j = i;
    int letters = 0;
    while (j < lines.size() && (lines[j].single_letter || lines[j].blank)) {
      letters += lines[j].single_letter;
      ++j;
    }
    if (letters >= kMinLetterRun)
      for (std::size_t k = i; k < j; ++k)
        if (lines[k].single_letter) lines[k].kept = false;
    i = j;
  }

  // Text set with a space between every letter; the rest lose trailing
  // whitespace. Letterhead and footer contact lines are counted by their
  // trimmed text; only lines that could be dropped are counted, which gives
  // the same counts for them.
  std::unordered_map<std::string_view, std::size_t> counts;
  for (auto& l : lines) {
    if (!l.kept) continue;
    if (!l.is_protected && is_letter_spaced(text::trim(l.text))) {
      l.kept = false;
      continue;
    }
    l.text = text::trim_right(l.text);
    std::string_view t = text::trim_left(l.text);
    l.contact = !t.empty() && t[0] != '|' && has_contact_mark(t) &&
                text::length(t) <= kMaxContactLength;
    if (l.contact) ++counts[t];
  }

  // Of each repeated contact text the first line stays, the later ones go
  // (table rows are data and never among them). Then join, keeping at most
  // one empty line in a row, with no surrounding whitespace and one final
  // line feed.
  std::string out;
  out.reserve(input.size() + 1);
  std::size_t newlines = 0;
  bool started = false;
  for (const auto& l : lines) {
    if (!l.kept) continue;
    if (l.contact) {
      auto& n = counts.find(text::trim_left(l.text))->second;
      if (n == kSeen) continue;
      if (n >= kMinContactRepeats) n = kSeen;
    }
    if (started) ++newlines;
    if (l.text.empty()) continue;
    if (started) out.append(std::min<std::size_t>(newlines, 2), '\n');
    out += l.text;
    newlines = 0;
    started = true;
  }
  std::string_view t = text::trim(out);
  if (t.size() != out.size()) out = std::string(t);
  out += '\n';
  return out;
}

}  // namespace tolvane::postprocess
