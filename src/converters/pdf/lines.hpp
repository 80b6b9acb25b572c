// Lines of words and their inline Markdown: bold, italic and monospace are
// decided from font names alone.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "converters/pdf/page_model.hpp"

namespace tolvane::converters::pdf {

// The emphasis of a run of words; one font can be all three at once.
struct RunStyle {
  bool bold = false;
  bool italic = false;
  bool mono = false;
  bool operator==(const RunStyle&) const = default;
};

// Font-name tests, searched anywhere in the name, ignoring case. An empty
// (absent) name is none of the three.
bool is_bold(std::string_view fontname);
bool is_italic(std::string_view fontname);
bool is_mono(std::string_view fontname);
RunStyle run_style(std::string_view fontname);

// The styles of the font names met so far, so that each name is tested once.
class StyleCache {
 public:
  const RunStyle& of(const std::string& fontname);

 private:
  std::unordered_map<std::string, RunStyle> styles_;
};

// One word made safe for Markdown by the PDF converter's rules
// (markdown::kPdf: backslashes doubled, asterisks escaped, then the
// underscores that could open or close emphasis), returned or appended to
// `out`. A word that looks like a web or e-mail address is left whole for
// the autolinker.
std::string escape_inline(std::string_view word);
void append_escaped_word(std::string& out, std::string_view word);

using Line = std::vector<Word>;

// The page's lines, top to bottom: words sorted by (top rounded to steps of
// y_tol, x0); a word joins the line started last when its top lies within
// y_tol of that line's first word; each line sorted by x0.
std::vector<Line> words_to_lines(std::vector<Word> words, double y_tol = 2.5);

// The inline Markdown of the words in the order given: runs of one style,
// bold in "**", italic in "*", both in "***", monospace in backticks with the
// escaping undone, runs joined with single blanks. Without emphasis (for
// headings) runs are formed the same way but never wrapped in asterisks.
std::string line_to_markdown(const std::vector<Word>& words, bool emphasis = true,
                             StyleCache* styles = nullptr);

// Both forms of a line's inline Markdown at once: with emphasis, and
// without it (for headings).
struct LineMarkdown {
  std::string markdown;
  std::string heading;
};
LineMarkdown line_markdown(const std::vector<Word>& words, StyleCache& styles);

// The words' texts joined with single blanks.
std::string plain(const std::vector<Word>& words);

}  // namespace tolvane::converters::pdf
