// Document assembly: the size census and heading levels, page furniture,
// the final text. Works on page models, so it is tested without any PDF.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "converters/pdf/layout.hpp"
#include "converters/pdf/page_model.hpp"
#include "postprocess/conventions.hpp"

namespace tolvane::converters::pdf {

// Characters per font size (rounded to one decimal), sizes in the order
// first met.
class SizeCensus {
 public:
  void add(double size);
  bool empty() const { return counts_.empty(); }
  const std::vector<std::pair<double, std::size_t>>& counts() const { return counts_; }

  // The most common size; of equal counts the one met first.
  double body_size() const;
  // Up to four sizes above 1.12 times the body size met at least 15 times,
  // largest first, with levels 1 to 4.
  HeadingLevels heading_levels() const;

 private:
  std::vector<std::pair<double, std::size_t>> counts_;
  std::unordered_map<double, std::size_t> index_;
  double last_size_ = 0;
  std::size_t last_index_ = static_cast<std::size_t>(-1);
};

// The comparison key of a block's text: Markdown marks and whitespace runs
// as one blank, trimmed, lower-cased, digit runs as "#".
std::string norm(std::string_view text);

// Removes the blocks of the top and bottom bands (rel_top below 0.13 or
// above 0.87) whose key repeats in the bands of at least max(3, 60%) of the
// pages. Documents of fewer than three pages keep everything.
void drop_page_furniture(std::vector<std::vector<Block>>& pages);

// Joins neighbouring emphasis and code runs, removes blanks before
// punctuation, shrinks blank runs and empty-line runs, trims.
std::string tidy(std::string text);

// Gathers pages one at a time (their census and prepared lines, not the
// pages themselves) and writes the document once all are in.
class Assembler {
 public:
  explicit Assembler(bool detect_tables) : detect_tables_(detect_tables) {}
  void add_page(Page page);
  // The Markdown of the document: the empty text when no page had any
  // character.
  std::string finish();
  // What the reader should know was lost: pages that lost a noticeable
  // share of their characters because the file does not say what they are.
  postprocess::Warnings warnings() const;

 private:
  bool detect_tables_;
  std::vector<std::size_t> lossy_pages_;  // numbered from 1
  SizeCensus census_;
  std::vector<PreparedPage> pages_;
};

// Everything after the rendering: furniture removed, blocks ordered by top
// and written, pages joined, tidied and autolinked.
std::string write_document(std::vector<std::vector<Block>> pages);

}  // namespace tolvane::converters::pdf
