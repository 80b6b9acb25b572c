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
  for (auto mark : MARCAS) {
    if (mark.size() > t.size()) continue;
    for (std::size_t i = 0; i + mark.size() <= t.size(); ++i) {
      std::size_t k = 0;
      while (k < mark.size()) {
        char c = t[i + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != mark[k]) break;
        ++k;
      }
      if (k == mark.size()) return true;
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

struct Line {
  std::string_view text;     // the line as cut
  std::string_view trimmed;  // its text without surrounding whitespace
  bool is_protected = false;
  bool kept = true;
};

}  // namespace

bool es_letra_suelta(std::string_view linea) {
  std::string_view t = text::trim(linea);
  return is_single_char(t) && text::is_letter(text::cp_at(t, 0));
}

std::string clean_markdown(std::string_view input) {
  std::vector<Line> lines;
  for (auto l : text::split_lines(input)) lines.push_back({l, text::trim(l)});

  // Code fences, table rows, comments and indented code are never noise.
  bool fence = false;
  for (auto& l : lines) {
    if (starts_with(l.trimmed, "```") || starts_with(l.trimmed, "~~~")) {
      fence = !fence;
      l.is_protected = true;
    } else {
      l.is_protected = fence || starts_with(l.trimmed, "|") || starts_with(l.trimmed, "<!--") ||
                       starts_with(l.text, "    ");
    }
  }

  // Letters left one per line by the layout, three or more together
  // (blank lines may stand between them).
  const auto single_letter = [&](const Line& l) {
    return !l.is_protected && is_single_char(l.trimmed) && text::is_letter(text::cp_at(l.trimmed, 0));
  };
  for (std::size_t i = 0; i < lines.size();) {
    if (!single_letter(lines[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    int letters = 0;
    while (j < lines.size() && (single_letter(lines[j]) || lines[j].trimmed.empty())) {
      letters += single_letter(lines[j]);
      ++j;
    }
    if (letters >= kMinLetterRun)
      for (std::size_t k = i; k < j; ++k)
        if (single_letter(lines[k])) lines[k].kept = false;
    i = j;
  }

  // Text set with a space between every letter; the rest lose trailing
  // whitespace.
  std::vector<std::string_view> kept;
  kept.reserve(lines.size());
  for (auto& l : lines) {
    if (!l.kept) continue;
    if (!l.is_protected && is_letter_spaced(l.trimmed)) continue;
    kept.push_back(text::trim_right(l.text));
  }

  // Letterhead and footer contact lines repeated page after page: the first
  // stays, the repeats go. Table rows are data, never repeats to drop. Only
  // lines that could be dropped are counted: the count of a text is the
  // same whichever of its lines is asked.
  const auto candidate = [](std::string_view t) {
    return !t.empty() && t[0] != '|' && has_contact_mark(t) && text::length(t) <= kMaxContactLength;
  };
  std::unordered_map<std::string_view, std::size_t> counts;
  for (auto l : kept) {
    auto t = text::trim(l);
    if (candidate(t)) ++counts[t];
  }

  // Join, keeping at most one empty line in a row (two line feeds), with no
  // surrounding whitespace and one final line feed.
  std::string out;
  out.reserve(input.size() + 1);
  std::size_t newlines = 0;
  bool started = false;
  for (auto l : kept) {
    if (!counts.empty()) {
      auto t = text::trim(l);
      auto it = candidate(t) ? counts.find(t) : counts.end();
      if (it != counts.end() && it->second >= kMinContactRepeats) {
        if (it->second == kSeen) continue;
        it->second = kSeen;  // the first one stays; later ones go
      }
    }
    if (started) ++newlines;
    if (l.empty()) continue;
    if (started) out.append(std::min<std::size_t>(newlines, 2), '\n');
    out += l;
    newlines = 0;
    started = true;
  }
  std::string_view t = text::trim(out);
  if (t.size() != out.size()) out = std::string(t);
  out += '\n';
  return out;
}

}  // namespace tolvane::postprocess
