// Internal to the post-processing passes: finding the spans of a Markdown
// text that must be left alone (code, links, images and, for the autolinker,
// angle-bracket spans), in linear time.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tolvane::postprocess::detail {

struct Span {
  std::size_t begin;
  std::size_t end;  // one past the last byte
};

// Spans found left to right without overlap. At each position the first of
// these that matches wins: "```" up to the next "```"; "`" + one or more
// characters other than "`" and line feed + "`"; an optional "!" then
// "[...](...)" with no "]" or line feed in the brackets and no ")" or line
// feed in the parentheses; and, when `angle_brackets` is set, "<" + one or
// more characters other than ">" and whitespace + ">".
std::vector<Span> find_protected_spans(std::string_view s, bool angle_brackets);

// Answers "where is the first byte of a given set at or after `from`?" for
// positions that only move forward. A found answer stays valid for every
// later query up to it, so a whole scan costs linear time however many
// candidates share one far-away answer (think of a line of a thousand "[").
template <class Pred>
class NextOf {
 public:
  NextOf(std::string_view s, Pred pred) : s_(s), pred_(pred) {}
  // Returns s.size() when there is none.
  std::size_t operator()(std::size_t from) {
    if (valid_ && from >= from_ && from <= at_) return at_;
    std::size_t i = from;
    while (i < s_.size() && !pred_(s_, i)) ++i;
    valid_ = true;
    from_ = from;
    at_ = i;
    return i;
  }

 private:
  std::string_view s_;
  Pred pred_;
  bool valid_ = false;
  std::size_t from_ = 0;
  std::size_t at_ = 0;
};

template <class Pred>
NextOf(std::string_view, Pred) -> NextOf<Pred>;

}  // namespace tolvane::postprocess::detail
