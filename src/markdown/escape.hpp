// Text made safe as Markdown. Every producer escapes by the same code, but
// each keeps its own rules: which characters get a backslash inside a line
// and which markers are protected where a line starts. The rules are spelled
// out below, one set per producer, so where two producers differ is visible
// in one place.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::markdown {

// The whitespace allowed before a marker that starts a line.
enum class Indent {
  kNone,           // the marker must be the first character
  kSpacesAndTabs,  // " " and "\t"
  kWhitespace,     // any whitespace of the text layer
};

// What must follow a heading's one to six "#" for it to read as a heading.
enum class HeadingEnd {
  kWhitespaceOrEnd,  // whitespace of the text layer, or the end of the line
  kBlankOrEnd,       // " ", "\t" or the end of the line
};

struct EscapeOptions {
  // ---- Inside a line: which characters get a backslash ----
  bool backslash = false;                    // every "\"
  bool backslash_before_punctuation = false;  // "\" before ASCII punctuation or at the end
  bool backtick = false;
  bool asterisk = false;
  bool tag_opener = false;    // "<" before an ASCII letter, "/", "!" or "?"
  bool reference = false;     // "&" that opens a character reference ("&amp;", "&#38;")
  bool double_tilde = false;  // "~" before another "~"
  bool brackets = false;      // "[" and "]"
  // In a text with at least two "_", an underscore without a letter or
  // number on both sides: technical names like Code_Table stay searchable.
  bool underscores = false;

  // ---- Where a line starts: which markers get a backslash ----
  Indent indent = Indent::kNone;
  bool heading = false;  // one to six "#" followed as `heading_end` says
  HeadingEnd heading_end = HeadingEnd::kWhitespaceOrEnd;
  bool quote = false;          // ">"
  bool bullet = false;         // "-" or "+" followed by a blank or the end, and "--"
  bool ordered = false;        // up to nine digits, then "." or ")", then a blank or the end
  bool equals_rule = false;    // a line of "=" alone
  bool tilde_fence = false;    // "~~~"
};

// The general converter's readers: prose from any document.
inline constexpr EscapeOptions kProse{.backslash = true,
                                      .backtick = true,
                                      .asterisk = true,
                                      .underscores = true,
                                      .indent = Indent::kSpacesAndTabs,
                                      .heading = true,
                                      .heading_end = HeadingEnd::kWhitespaceOrEnd,
                                      .quote = true};

// The Word converter: the text of its runs, and each line of a paragraph.
inline constexpr EscapeOptions kWord{.backslash = true,
                                     .backtick = true,
                                     .asterisk = true,
                                     .underscores = true,
                                     .indent = Indent::kWhitespace,
                                     .heading = true,
                                     .heading_end = HeadingEnd::kWhitespaceOrEnd,
                                     .quote = true};

// The HTML reader: the document's text, which may hold what Markdown reads
// as markup anywhere (tags, references, strike-through). Brackets are
// escaped only inside a link's text where they are unpaired; the reader
// sets that flag itself. Line starts are checked on the word that starts
// the line, so a marker needs no indentation rule.
inline constexpr EscapeOptions kHtml{.backslash_before_punctuation = true,
                                     .backtick = true,
                                     .asterisk = true,
                                     .tag_opener = true,
                                     .reference = true,
                                     .double_tilde = true,
                                     .underscores = true,
                                     .indent = Indent::kNone,
                                     .heading = true,
                                     .heading_end = HeadingEnd::kBlankOrEnd,
                                     .quote = true,
                                     .bullet = true,
                                     .ordered = true,
                                     .equals_rule = true,
                                     .tilde_fence = true};

// The HTML reader: an image's alternative text, already on one line.
inline constexpr EscapeOptions kHtmlImageAlt{.backslash = true, .brackets = true};

// The PDF converter: one word of a line. Backticks stay as they are, and
// line starts are left alone.
inline constexpr EscapeOptions kPdf{.backslash = true, .asterisk = true, .underscores = true};

// Only the selective underscore rule.
inline constexpr EscapeOptions kUnderscores{.underscores = true};

// The characters of `text` escaped by the options' rules inside a line.
// Neighbours and the count of underscores are read from `text` itself.
void append_escaped(std::string& out, std::string_view text, const EscapeOptions& options);
inline std::string escape_inline(std::string_view text, const EscapeOptions& options) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 8);
  append_escaped(out, text, options);
  return out;
}

// Where a backslash goes to protect the start of `line` by the options'
// rules, or npos when the line starts with no marker they protect.
std::size_t line_start_marker(std::string_view line, const EscapeOptions& options);

// Every line of `text` (lines end at "\n") with a backslash before a
// protected marker at its start.
std::string protect_line_starts(std::string_view text, const EscapeOptions& options);

// Both: the characters escaped, then the line starts protected.
inline std::string escape_prose(std::string_view text, const EscapeOptions& options) {
  return protect_line_starts(escape_inline(text, options), options);
}

// The selective underscore rule alone, under the two names the Word and PDF
// converters give it.
inline std::string escapar_guiones_bajos(std::string_view text) { return escape_inline(text, kUnderscores); }
inline std::string escape_underscores(std::string_view text) { return escape_inline(text, kUnderscores); }

// Every "$" with a backslash before it: text that stands next to LaTeX math
// between dollar signs must open or close none.
std::string escape_dollars(std::string_view text);

}  // namespace tolvane::markdown
