// The text of PowerPoint's shapes, as Markdown: a text body's paragraphs
// with their runs, hyperlinks and equations, and its bullets as nested
// Markdown lists. The bullets a paragraph does not state come from the list
// styles it inherits (the shape's, its layout's and master's), so they
// travel as Levels that the slide reading lays over each other
// (pptx.cpp). Apart from the slides because the same text bodies are
// written in shapes, table cells, chart titles, diagrams and notes.
#pragma once

#include <libxml/tree.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "general/readers/office_package.hpp"

namespace tolvane::general::pptx {

constexpr ooxml::Vocab kP = ooxml::Vocab::kPresentation;
constexpr ooxml::Vocab kA = ooxml::Vocab::kDrawing;
constexpr ooxml::Vocab kR = ooxml::Vocab::kRelationships;
// List levels, as PowerPoint numbers them.
constexpr std::size_t kLevels = 9;
// The largest number a Markdown list item can carry (nine digits).
constexpr long long kMaxNumber = 999'999'999;

// An attribute without a namespace as a whole number, or `fallback`.
long long ll_attr(const xmlNode* n, std::string_view name, long long fallback);

struct Bullet {
  enum Kind { kNone, kSymbol, kNumber } kind = kNone;
  long long start = 1;
};
using Levels = std::array<std::optional<Bullet>, kLevels>;

// Lays a list style (a:lstStyle, or the master's text styles) over what
// the levels already say.
void overlay(Levels& levels, const xmlNode* style);

// Writes list items with the indentation CommonMark needs: an item nests
// under the one before it when it is indented to that item's text.
class ListWriter {
 public:
  // The item's text (lines already escaped) as a list item at this level.
  std::string item(std::size_t level, const Bullet& bullet, const std::vector<std::string>& lines) {
    while (!open_.empty() && open_.back().level >= level) open_.pop_back();
    // Numbers count per level; a shallower item starts the deeper ones over.
    for (std::size_t k = level + 1; k < kLevels; ++k) counters_[k].reset();
    std::string marker = "- ";
    if (bullet.kind == Bullet::kNumber) {
      if (!counters_[level]) counters_[level] = bullet.start - 1;
      long long& counter = *counters_[level];
      counter = std::min(counter + 1, kMaxNumber);
      marker = std::to_string(counter) + ". ";
    } else {
      counters_[level].reset();
    }
    const std::size_t indent = open_.empty() ? 0 : open_.back().content;
    open_.push_back({level, indent + marker.size()});
    std::string out(indent, ' ');
    out += marker;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k > 0) {
        out += '\n';
        out.append(indent + marker.size(), ' ');
      }
      out += lines[k];
    }
    return out;
  }
  // A paragraph that is not an item ends every list.
  void end() {
    open_.clear();
    counters_ = {};
  }

 private:
  struct Open {
    std::size_t level, content;
  };
  std::vector<Open> open_;
  std::array<std::optional<long long>, kLevels> counters_{};
};


// The paragraphs of a text body: list items on consecutive lines, other
// paragraphs separated by an empty line.
std::string text_body(const xmlNode* body, Levels levels, const ooxml::Relationships& rels);

// A text body on one line (titles, table cells keep their own breaks).
std::string body_lines(const xmlNode* body, const ooxml::Relationships& rels);

}  // namespace tolvane::general::pptx
