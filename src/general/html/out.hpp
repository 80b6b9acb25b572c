// The buffer the HTML walker writes into, one per element that shapes its
// content: prose with its white space collapsed as a browser does, escaped
// and protected at line starts, and finished Markdown placed among it.
// Defined here whole: its calls run for every word of a page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "general/html/html_escape.hpp"
#include "text/unicode.hpp"

namespace tolvane::general::html {

// Markdown being written for one element (or the whole document): prose
// with its white space collapsed, and finished pieces placed among it.
class Out {
 public:
  explicit Out(bool line_start) : line_start_(line_start) {}

  // Text of the document, collapsed and escaped.
  void text(std::string_view raw, bool in_link) {
    // Escaped whole, so that the underscore rule sees the whole text.
    const std::string escaped = escape_text(raw, in_link);
    const std::string_view t = escaped;
    std::size_t i = 0;
    while (i < t.size()) {
      if (is_html_space(t[i])) {
        while (i < t.size() && is_html_space(t[i])) ++i;
        space();
        continue;
      }
      std::size_t j = i;
      while (j < t.size() && !is_html_space(t[j])) ++j;
      flush();
      std::string piece(t.substr(i, j - i));
      if (at_line_start()) piece = protect_start(std::move(piece));
      s_ += piece;
      i = j;
    }
  }
  // Markdown that is already finished, placed inline.
  void markdown(std::string_view md) {
    if (md.empty()) return;
    flush();
    s_ += md;
  }
  // A finished block, with an empty line before and after it.
  void block(std::string_view md) {
    if (text::is_blank(md)) return;
    block_break();
    flush();
    s_ += md;
    block_break();
  }
  void space() {
    if (pending_ < kSpace) pending_ = kSpace;
  }
  void block_break() { pending_ = kBlock; }
  // A line break (<br>): two in a row leave an empty line, more add nothing.
  void line_break() {
    if (pending_ == kBlock || s_.empty()) return;
    pending_ = kNone;
    trim_trailing_blanks();
    if (s_.size() >= 2 && s_.compare(s_.size() - 2, 2, "\n\n") == 0) return;
    s_ += '\n';
  }
  // Before the next content, a single line break rather than an empty line
  // (a nested list right after its item's text).
  void soft_block_break() {
    if (pending_ < kLine) pending_ = kLine;
  }

  // The finished Markdown, with whether white space stood at either end
  // (which an inline element gives back to the text around it).
  struct Finished {
    std::string md;
    bool space_before = false;
    bool space_after = false;
  };
  Finished finish() {
    Finished f;
    f.space_before = leading_space_ || (s_.empty() && pending_ != kNone);
    f.space_after = pending_ != kNone && !s_.empty();
    drop_blank_block();
    trim_trailing_blanks();
    while (!s_.empty() && s_.back() == '\n') s_.pop_back();
    f.md = std::move(s_);
    return f;
  }

 private:
  enum Pending { kNone, kSpace, kLine, kBlock };

  bool at_line_start() const { return s_.empty() ? line_start_ : s_.back() == '\n'; }

  void trim_trailing_blanks() {
    while (!s_.empty() && (s_.back() == ' ' || s_.back() == '\t')) s_.pop_back();
  }

  // A paragraph of nothing but no-break spaces and the like shows as
  // nothing; it is dropped rather than left as a line of blanks.
  void drop_blank_block() {
    if (block_start_ < s_.size() && text::is_blank(std::string_view(s_).substr(block_start_)))
      s_.resize(block_start_);
  }

  void flush() {
    if (s_.empty()) {
      if (pending_ == kSpace) leading_space_ = true;
      pending_ = kNone;
      return;
    }
    switch (pending_) {
      case kNone:
        break;
      case kSpace:
        if (s_.back() != '\n' && s_.back() != ' ') s_ += ' ';
        break;
      case kLine:
        trim_trailing_blanks();
        if (s_.back() != '\n') s_ += '\n';
        break;
      case kBlock:
        drop_blank_block();
        trim_trailing_blanks();
        while (!s_.empty() && s_.back() == '\n') s_.pop_back();
        if (!s_.empty()) s_ += "\n\n";
        block_start_ = s_.size();
        break;
    }
    pending_ = kNone;
  }

  std::string s_;
  Pending pending_ = kNone;
  bool line_start_;
  bool leading_space_ = false;
  std::size_t block_start_ = 0;
};

}  // namespace tolvane::general::html
