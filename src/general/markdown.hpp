// The pieces of Markdown the general converter's readers have in common:
// fenced blocks, escaped prose, literal table cells written row by row, and
// inline images with data targets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::general {

// A fenced code block holding the text as it stands, marked with the
// language (may be empty). The fence is longer than any run of backticks in
// the text, so nothing inside can close it early.
std::string fenced_block(std::string_view text, std::string_view language);

// Text from a document made safe as Markdown prose: backslashes, backticks
// and asterisks escaped, underscores by the shared selective rule (names
// like max_retry_count stay searchable), and a "#" or ">" that opens a line
// protected so that it is not read as a heading or a quote.
std::string escape_prose(std::string_view text);

// The two halves of escape_prose, for text composed from several pieces:
// the escaping of one piece, and the protection of line starts over the
// composed text.
std::string escape_inline(std::string_view text);
std::string protect_line_starts(std::string_view text);

// Appends one table cell's text, literal: trimmed, backslashes doubled, "|"
// escaped, every line break together with the white space around it written
// as " <br> ". An empty cell is written as one space.
void append_table_cell(std::string& out, std::string_view text);
// The same for a cell whose text is already Markdown (escaped prose, links,
// images): only "|" is escaped.
void append_markdown_cell(std::string& out, std::string_view markdown);

// Writes a Markdown table one row at a time, so that a large table never has
// to be held whole: the first row is the header and gets the separator row
// after it; short rows are padded with empty cells. The table starts where
// `out` ends and leaves no line break after its last row.
class TableWriter {
 public:
  enum class Cells { kLiteral, kMarkdown };
  TableWriter(std::string& out, std::size_t columns, Cells cells = Cells::kLiteral)
      : out_(out), columns_(columns), markdown_(cells == Cells::kMarkdown) {}
  // Cells beyond `columns` are dropped; the caller sizes the table to its
  // widest row.
  template <class Cells>
  void row(const Cells& cells) {
    begin_row();
    std::size_t k = 0;
    for (const auto& cell : cells) {
      if (k == columns_) break;
      next_cell(k++);
      if (markdown_)
        append_markdown_cell(out_, cell);
      else
        append_table_cell(out_, cell);
    }
    end_row(k);
  }
  std::size_t rows() const { return rows_; }

 private:
  void begin_row();
  void next_cell(std::size_t k);
  void end_row(std::size_t written);
  std::string& out_;
  std::size_t columns_;
  bool markdown_;
  std::size_t rows_ = 0;
};

// A Markdown image whose target is a "data:" URI with the bytes in base64.
// The alternative text is kept to one line without "]", which would end it.
std::string data_image(std::string_view alt, std::string_view mime, std::string_view bytes);
// The same with bytes that are already base64 (white space inside is
// dropped).
std::string data_image_base64(std::string_view alt, std::string_view mime, std::string_view base64);

// The media type of an image by its file name's extension ("" when the
// extension is not a picture's).
std::string_view image_mime(std::string_view name);

// The text on one line: every run of white space, line breaks included, as
// one blank, and none at either end.
std::string one_line(std::string_view text);

// Before the next line of a paragraph that was wrapped on the page: a
// blank, except after a hyphen that ends a word ("max-" and "value" give
// "max-value", and a word divided at the line's end stays one word, hyphen
// and all).
void break_wrapped_line(std::string& paragraph);

// Appends "- label: value" as one item of a Markdown list, the value from
// a file's metadata kept to one line and escaped; nothing when the value is
// blank. Items are separated by one line break.
void append_list_item(std::string& list, std::string_view label, std::string_view value);

// Blocks joined by one empty line, blank blocks left out.
std::string join_blocks(const std::vector<std::string>& blocks);

}  // namespace tolvane::general
