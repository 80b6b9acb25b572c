#include "converters/pdf/pdf_markdown.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "converters/pdf/assembly.hpp"
#include "converters/pdf/extractor.hpp"
#include "postprocess/autolink.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters {

namespace pdf {

namespace {

// A size must exceed the body size by this factor, and be used by at least
// this many characters, to make headings; at most this many sizes do.
constexpr double kHeadingFactor = 1.12;
constexpr std::size_t kHeadingMinChars = 15;
constexpr std::size_t kHeadingSizes = 4;
// The bands where page headers and footers live, as fractions of the page.
constexpr double kTopBand = 0.13;
constexpr double kBottomBand = 0.87;

// A page that loses one character in this many, or more, to characters
// nothing maps is named in the warnings.
constexpr std::size_t kLossyShare = 50;

bool in_band(const Block& b) { return b.rel_top < kTopBand || b.rel_top > kBottomBand; }

std::string heading_marks(int level) { return std::string(static_cast<std::size_t>(level), '#'); }

}  // namespace

void SizeCensus::add(double size) {
  if (last_index_ != static_cast<std::size_t>(-1) && size == last_size_) {
    ++counts_[last_index_].second;
    return;
  }
  const double key = round_tenth(size);
  auto [it, fresh] = index_.emplace(key, counts_.size());
  if (fresh) counts_.emplace_back(key, 0);
  ++counts_[it->second].second;
  last_size_ = size;
  last_index_ = it->second;
}

double SizeCensus::body_size() const {
  std::size_t best = 0;
  for (std::size_t i = 1; i < counts_.size(); ++i)
    if (counts_[i].second > counts_[best].second) best = i;
  return counts_.empty() ? 0 : counts_[best].first;
}

HeadingLevels SizeCensus::heading_levels() const {
  const double threshold = kHeadingFactor * body_size();
  std::vector<double> sizes;
  for (const auto& [size, count] : counts_)
    if (size > threshold && count >= kHeadingMinChars) sizes.push_back(size);
  std::sort(sizes.begin(), sizes.end(), [](double a, double b) { return a > b; });
  HeadingLevels levels;
  for (std::size_t i = 0; i < sizes.size() && i < kHeadingSizes; ++i)
    levels.emplace_back(sizes[i], static_cast<int>(i) + 1);
  return levels;
}

std::string norm(std::string_view text) {
  static const text::Regex marks(R"([#*_`\s]+)");
  static const text::Regex digits(R"(\d+)");
  const std::string spaced = marks.replace_all(text, " ");
  return digits.replace_all(text::to_lower(text::trim(spaced)), "#");
}

// The furniture of a document, found from the blocks of its pages' bands.
class FurnitureCounter {
 public:
  explicit FurnitureCounter(std::size_t pages) : pages_(pages), keys_(pages) {}

  // Counts the band blocks of page p and remembers their keys.
  void count(std::size_t p, const std::vector<Block>& blocks) {
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      if (!in_band(blocks[k])) continue;
      std::string key = norm(blocks[k].text);
      ++counts_[key];
      keys_[p].emplace_back(k, std::move(key));
    }
  }

  // Once every page is counted: drops the furniture from page p's blocks,
  // which must be those counted, in the same order.
  void drop(std::size_t p, std::vector<Block>& blocks) {
    if (pages_ < 3 || keys_[p].empty()) return;
    if (!decided_) decide();
    std::vector<bool> gone(blocks.size(), false);
    for (const auto& [k, key] : keys_[p]) gone[k] = furniture_.count(key) > 0;
    std::size_t k = 0;
    std::erase_if(blocks, [&](const Block&) { return gone[k++]; });
    keys_[p] = {};
  }

 private:
  void decide() {
    const std::size_t threshold = std::max<std::size_t>(3, 6 * pages_ / 10);
    for (const auto& [key, count] : counts_)
      if (count >= threshold && !key.empty()) furniture_.insert(key);
    counts_.clear();
    decided_ = true;
  }

  std::size_t pages_;
  std::vector<std::vector<std::pair<std::size_t, std::string>>> keys_;
  std::unordered_map<std::string, std::size_t> counts_;
  std::unordered_set<std::string> furniture_;
  bool decided_ = false;
};

void drop_page_furniture(std::vector<std::vector<Block>>& pages) {
  FurnitureCounter furniture(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) furniture.count(p, pages[p]);
  for (std::size_t p = 0; p < pages.size(); ++p) furniture.drop(p, pages[p]);
}

namespace {

// Tidy steps 1 to 5, which never reach across a line break: a block can be
// tidied by itself, and the same text comes out as from the whole document.
std::string tidy_spans(std::string input) {
  // A backslash before the first mark makes it a literal asterisk written
  // by the escaping, not the end of a run: joining there would glue a
  // literal asterisk to the next run's mark. Only an odd run of
  // backslashes escapes the mark: the escaping doubles every backslash of
  // the text, so "\\\\*" is a backslash and then a real mark. An even run
  // is matched (and kept) before the mark.
  static const text::Regex bold_join(R"((?<!\\)((?:\\\\)*)\*\*([ \t]+)\*\*)");
  static const text::Regex italic_join(
      R"((?<!\\)((?:\\\\)+)\*([ \t]+)\*(?!\*)|(?<![*\\])\*([ \t]+)\*(?!\*))");
  static const text::Regex code_join(R"(`([ \t]+)`)");
  // The backslashes before the first mark, if any, and the blanks between
  // the marks.
  const auto blanks_between = [](std::string_view s) {
    return [s](const text::Regex::Match& m) {
      std::string kept;
      for (std::size_t g = 1; g * 2 < m.offsets.size(); ++g) kept += m.group(s, g);
      return kept;
    };
  };
  // Most blocks hold no mark at all: the patterns run only where they can
  // match.
  std::string s = std::move(input);
  if (s.find('*') != std::string::npos) {
    std::string t = bold_join.replace_all(s, blanks_between(s));
    s = italic_join.replace_all(t, blanks_between(t));
  }
  if (s.find('`') != std::string::npos) s = code_join.replace_all(s, blanks_between(s));

  // " +([,.;:!?])" and "[ \t]{2,}", by scanning: blanks before punctuation
  // go, then runs of blanks and tabs shrink to one blank.
  const auto needs_scan = [&] {
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\t') return true;
      if (s[i] == ' ' && i + 1 < s.size() &&
          std::string_view(" \t,.;:!?").find(s[i + 1]) != std::string_view::npos)
        return true;
    }
    return false;
  };
  if (!needs_scan()) return s;
  std::string t;
  t.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != ' ') {
      t += s[i++];
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] == ' ') ++j;
    const bool before_mark =
        j < s.size() && std::string_view(",.;:!?").find(s[j]) != std::string_view::npos;
    if (!before_mark) t.append(s, i, j - i);
    i = j;
  }
  s.clear();
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] != ' ' && t[i] != '\t') {
      s += t[i++];
      continue;
    }
    std::size_t j = i;
    while (j < t.size() && (t[j] == ' ' || t[j] == '\t')) ++j;
    if (j - i >= 2)
      s += ' ';
    else
      s += t[i];
    i = j;
  }
  return s;
}

// Tidy steps 6 and 7: no more than one empty line in a row, then trimmed.
std::string tidy_lines(std::string s) {
  static const text::Regex empty_lines(R"(\n{3,})");
  if (s.find("\n\n\n") != std::string::npos) s = empty_lines.replace_all(s, "\n\n");
  const std::string_view trimmed = text::trim(s);
  if (trimmed.size() == s.size()) return s;
  return std::string(trimmed);
}

}  // namespace

std::string tidy(std::string input) { return tidy_lines(tidy_spans(std::move(input))); }

namespace {

// Appends a page's blocks, ordered by top (where columns share a stretch of
// the page, one column's blocks before the next), each tidied by itself.
void append_page(std::string& out, std::vector<Block>& blocks) {
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const Block& a, const Block& b) { return a.place() < b.place(); });
  for (Block& b : blocks) {
    const std::string_view text = text::trim(b.text);
    if (text.empty()) continue;
    if (!out.empty()) out += "\n\n";
    std::string piece;
    if (b.kind == BlockKind::heading) piece = heading_marks(b.level) + ' ';
    piece += text;
    out += tidy_spans(std::move(piece));
  }
}

}  // namespace

std::string write_document(std::vector<std::vector<Block>> pages) {
  drop_page_furniture(pages);
  std::string out;
  for (auto& page : pages) {
    append_page(out, page);
    page = std::vector<Block>();
  }
  return postprocess::autolink(tidy_lines(std::move(out)));
}

void Assembler::add_page(Page page) {
  if (page.unmapped > 0 && page.unmapped * kLossyShare >= page.drawn)
    lossy_pages_.push_back(pages_.size() + 1);
  for (double size : page.char_sizes) census_.add(size);
  page.char_sizes = {};
  pages_.push_back(prepare_page(std::move(page), detect_tables_));
}

postprocess::Warnings Assembler::warnings() const {
  if (lossy_pages_.empty()) return {};
  std::string list;
  for (std::size_t i = 0; i < lossy_pages_.size(); ++i) {
    if (i) list += i + 1 == lossy_pages_.size() ? " y " : ", ";
    list += std::to_string(lossy_pages_[i]);
  }
  const bool one = lossy_pages_.size() == 1;
  return {std::string(one ? "la página " : "las páginas ") + list +
          (one ? " tiene" : " tienen") +
          " caracteres que el PDF no dice qué letras son; se omitieron del texto"};
}

std::string Assembler::finish() {
  if (census_.empty()) return {};
  const HeadingLevels levels = census_.heading_levels();
  // Rendering is cheap next to extraction, so pages are rendered twice
  // rather than kept rendered: once to count the headers and footers, once
  // to write. Each page's text is released as soon as it is written.
  FurnitureCounter furniture(pages_.size());
  for (std::size_t p = 0; p < pages_.size(); ++p) furniture.count(p, render_prepared(pages_[p], levels));
  std::string out;
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    std::vector<Block> blocks = render_prepared(pages_[p], levels);
    pages_[p] = PreparedPage();
    furniture.drop(p, blocks);
    append_page(out, blocks);
  }
  pages_.clear();
  return postprocess::autolink(tidy_lines(std::move(out)));
}

}  // namespace pdf

postprocess::ConversionResult pdf_to_result(const std::filesystem::path& path, bool detect_tables) {
  pdf::Assembler assembler(detect_tables);
  {
    const pdf::PdfDocument doc(path);
    for (int i = 0; i < doc.page_count(); ++i) assembler.add_page(doc.page(i, detect_tables));
  }  // the document is closed before the text is written
  std::string text = assembler.finish();
  return {std::move(text), assembler.warnings()};
}

std::string pdf_to_markdown(const std::filesystem::path& path, bool detect_tables) {
  return pdf_to_result(path, detect_tables).text;
}

}  // namespace tolvane::converters
