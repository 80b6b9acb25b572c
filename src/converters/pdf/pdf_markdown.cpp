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

void drop_page_furniture(std::vector<std::vector<Block>>& pages) {
  const std::size_t n = pages.size();
  if (n < 3) return;
  std::unordered_map<std::string, std::size_t> counts;
  for (const auto& page : pages)
    for (const Block& b : page)
      if (in_band(b)) ++counts[norm(b.text)];
  const std::size_t threshold = std::max<std::size_t>(3, 6 * n / 10);
  std::unordered_set<std::string> furniture;
  for (const auto& [key, count] : counts)
    if (count >= threshold && !key.empty()) furniture.insert(key);
  if (furniture.empty()) return;
  for (auto& page : pages)
    std::erase_if(page, [&](const Block& b) { return in_band(b) && furniture.count(norm(b.text)); });
}

std::string tidy(std::string_view input) {
  // A backslash before the first mark makes it a literal asterisk written
  // by the escaping, not the end of a run: joining there would glue a
  // literal asterisk to the next run's mark.
  static const text::Regex bold_join(R"((?<!\\)\*\*([ \t]+)\*\*)");
  static const text::Regex italic_join(R"((?<![*\\])\*([ \t]+)\*(?!\*))");
  static const text::Regex code_join(R"(`([ \t]+)`)");
  static const text::Regex empty_lines(R"(\n{3,})");
  const auto blanks_between = [](std::string_view s) {
    return [s](const text::Regex::Match& m) { return std::string(m.group(s, 1)); };
  };
  std::string s = bold_join.replace_all(input, blanks_between(input));
  std::string t = italic_join.replace_all(s, blanks_between(s));
  s = code_join.replace_all(t, blanks_between(t));

  // " +([,.;:!?])" and "[ \t]{2,}", by scanning: blanks before punctuation
  // go, then runs of blanks and tabs shrink to one blank.
  t.clear();
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != ' ') {
      t += s[i++];
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] == ' ') ++j;
    const bool before_mark = j < s.size() && std::string_view(",.;:!?").find(s[j]) != std::string_view::npos;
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
  t = empty_lines.replace_all(s, "\n\n");
  return std::string(text::trim(t));
}

std::string write_document(std::vector<std::vector<Block>> pages) {
  drop_page_furniture(pages);
  std::string out;
  bool first = true;
  for (auto& page : pages) {
    std::stable_sort(page.begin(), page.end(),
                     [](const Block& a, const Block& b) { return a.top < b.top; });
    for (const Block& b : page) {
      const std::string_view text = text::trim(b.text);
      if (text.empty()) continue;
      if (!first) out += "\n\n";
      first = false;
      if (b.kind == BlockKind::heading) {
        out += heading_marks(b.level);
        out += ' ';
      }
      out += text;
    }
  }
  return postprocess::autolink(tidy(out));
}

void Assembler::add_page(const Page& page) {
  for (double size : page.char_sizes) census_.add(size);
  pages_.push_back(prepare_page(page, detect_tables_));
}

std::string Assembler::finish() {
  if (census_.empty()) return {};
  const HeadingLevels levels = census_.heading_levels();
  std::vector<std::vector<Block>> rendered;
  rendered.reserve(pages_.size());
  for (const PreparedPage& p : pages_) rendered.push_back(render_prepared(p, levels));
  pages_.clear();
  return write_document(std::move(rendered));
}

}  // namespace pdf

std::string pdf_to_markdown(const std::filesystem::path& path, bool detect_tables) {
  pdf::Assembler assembler(detect_tables);
  {
    const pdf::PdfDocument doc(path);
    for (int i = 0; i < doc.page_count(); ++i) assembler.add_page(doc.page(i, detect_tables));
  }  // the document is closed before the text is written
  return assembler.finish();
}

}  // namespace tolvane::converters
