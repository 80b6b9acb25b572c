/*
 * Builds Markdown as strings, from escaped prose and fenced code to tables, images, list items and
 * joined blocks. Prose is escaped character by character first and protected at its line starts
 * last. Table cells of both kinds go through append_cell, where a flag decides whether backslashes
 * are escaped. TableWriter's row calls begin_row, next_cell before each cell, and end_row, and its
 * row count decides where line breaks and the header separator go.
 */
#include "general/markdown.hpp"

#include <algorithm>

#include "postprocess/conventions.hpp"
#include "text/base64.hpp"
#include "text/names.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

// A line that Markdown would read as a heading ("#" to "######" and a blank
// or the end of the line) or as a block quote, after any indentation.
// Returns the offset of the marker, or npos.
std::size_t ambiguous_start(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i == line.size()) return std::string_view::npos;
  if (line[i] == '>') return i;
  std::size_t j = i;
  while (j < line.size() && line[j] == '#') ++j;
  const std::size_t hashes = j - i;
  // Seven or more hashes are no heading, so they need no escape.
  if (hashes == 0 || hashes > 6) return std::string_view::npos;
  // "#tag" is left alone, while "  ## a" gives offset 2: the hashes end at 4, and a blank follows.
  if (j == line.size() || text::is_space(text::cp_at(line, j))) return i;
  return std::string_view::npos;
}

}  // namespace

// Finds the longest run of backticks in one pass, then makes the fence one longer, with a minimum
// of three: a run of 4 gives a fence of 5, and text without backticks gets 3.
std::string fenced_block(std::string_view text, std::string_view language) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '`') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] == '`') ++j;
    longest = std::max(longest, j - i);
    i = j;
  }
  const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  std::string out;
  out.reserve(text.size() + 2 * fence.size() + language.size() + 2);
  out += fence;
  out += language;
  out += '\n';
  out += text;
  // The closing fence needs a line of its own. Empty text needs no extra break, as the one after
  // the language already provides it.
  if (!text.empty() && text.back() != '\n') out += '\n';
  out += fence;
  return out;
}

std::string escape_inline(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\\' || c == '`' || c == '*') escaped += '\\';
    escaped += c;
  }
  // Underscores come after the loop; run before it, any backslash added for them would be doubled.
  return postprocess::escapar_guiones_bajos(escaped);
}

std::string protect_line_starts(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  // The bound is inclusive so that text ending in a line break still gets its last, empty line;
  // the loop is left through the break below.
  while (i <= text.size()) {
    const std::size_t eol = std::min(text.find('\n', i), text.size());
    const std::string_view line = text.substr(i, eol - i);
    const std::size_t marker = ambiguous_start(line);
    if (marker != std::string_view::npos) {
      // The backslash goes after the indentation, directly before the marker: "  > a" becomes "
      // \> a".
      out.append(line.substr(0, marker));
      out += '\\';
      out.append(line.substr(marker));
    } else {
      out.append(line);
    }
    if (eol == text.size()) break;
    out += '\n';
    i = eol + 1;
  }
  return out;
}

// The order matters: escape_inline would double the backslashes that protect_line_starts puts in.
std::string escape_prose(std::string_view text) { return protect_line_starts(escape_inline(text)); }

namespace {

// A cell on one line: trimmed, "|" escaped (and "\\" too for literal text),
// each run of white space that holds a line break as " <br> ", an empty
// cell as one space.
void append_cell(std::string& out, std::string_view cell, bool literal) {
  cell = text::trim(cell);
  if (cell.empty()) {
    out += ' ';
    return;
  }
  std::size_t i = 0;
  while (i < cell.size()) {
    const auto b = static_cast<unsigned char>(cell[i]);
    if (b > 0x20 && b < 0x80) {
      if (b == '|' || (literal && b == '\\')) {
        out += '\\';
        out += cell[i++];
        continue;
      }
      // The common case, printable ASCII, goes in one piece.
      std::size_t j = i + 1;
      while (j < cell.size()) {
        const auto c = static_cast<unsigned char>(cell[j]);
        // Stops at a backslash even when the cell is already Markdown; there the backslash simply
        // begins the next piece, so the loop still moves on.
        if (c <= 0x20 || c >= 0x80 || c == '|' || c == '\\') break;
        ++j;
      }
      out.append(cell, i, j - i);
      i = j;
      continue;
    }
    // Control characters, blanks and non-ASCII text are decoded as whole code points, since white
    // space and line breaks can also lie outside ASCII.
    std::size_t j = i;
    const char32_t c = text::next_cp(cell, j);
    if (!text::is_space(c)) {
      out.append(cell.substr(i, j - i));
      i = j;
      continue;
    }
    // A run of white space: kept as it is unless it holds a line break, in
    // which case the whole run becomes one visible break, so the row stays
    // on one line.
    std::size_t end = i;
    // One line break anywhere in the run is enough: "a \n\n b" becomes "a <br> b".
    bool breaks = false;
    while (end < cell.size()) {
      std::size_t k = end;
      const char32_t s = text::next_cp(cell, k);
      if (!text::is_space(s)) break;
      breaks = breaks || text::is_line_break(s);
      end = k;
    }
    if (breaks)
      out += " <br> ";
    else
      out.append(cell.substr(i, end - i));
    i = end;
  }
}

}  // namespace

void append_table_cell(std::string& out, std::string_view text) { append_cell(out, text, true); }

void append_markdown_cell(std::string& out, std::string_view markdown) {
  append_cell(out, markdown, false);
}

void TableWriter::begin_row() {
  if (rows_ > 0) out_ += '\n';
  out_ += '|';
}

// The first cell needs no bar because begin_row has written it; later bars close the cell before
// them.
void TableWriter::next_cell(std::size_t k) { out_ += k == 0 ? " " : " | "; }

// Pads from the number of cells written up to the column count: 1 of 3 adds two empty cells. The
// count of rows is still zero for the first row, which is how the separator follows it alone.
void TableWriter::end_row(std::size_t written) {
  for (std::size_t k = written; k < columns_; ++k) {
    next_cell(k);
    out_ += ' ';
  }
  out_ += " |";
  if (rows_++ == 0) {
    out_ += "\n|";
    for (std::size_t k = 0; k < columns_; ++k) out_ += " --- |";
  }
}

std::string data_image_base64(std::string_view alt, std::string_view mime, std::string_view base64) {
  std::string out = "![";
  for (std::size_t i = 0; i < alt.size();) {
    std::size_t j = i;
    const char32_t c = text::next_cp(alt, j);
    // A closing bracket is replaced by a parenthesis, so the text stays readable without ending
    // early.
    if (c == ']')
      out += ')';
    else if (text::is_line_break(c))
      out += ' ';
    else
      out.append(alt.substr(i, j - i));
    i = j;
  }
  out += "](data:";
  out += mime;
  out += ";base64,";
  // Base64 is often wrapped into lines, and white space would end the link target.
  for (char c : base64)
    if (!text::detail::ascii_is_space(static_cast<unsigned char>(c))) out += c;
  out += ')';
  return out;
}

std::string data_image(std::string_view alt, std::string_view mime, std::string_view bytes) {
  return data_image_base64(alt, mime, text::encode_base64(bytes));
}

// The returned view points at string literals, so it outlives the name passed in.
std::string_view image_mime(std::string_view name) {
  struct Entry {
    std::string_view ext, mime;
  };
  static constexpr Entry kTypes[] = {
      {".png", "image/png"},   {".jpg", "image/jpeg"},     {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},   {".bmp", "image/bmp"},      {".tif", "image/tiff"},
      {".tiff", "image/tiff"}, {".webp", "image/webp"},    {".svg", "image/svg+xml"},
      {".emf", "image/x-emf"}, {".wmf", "image/x-wmf"},
  };
  // Both kinds of slash count, and the folder part goes first, so a dot in "a.png/readme" is not
  // taken for an extension.
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::string ext = text::lower_extension(name);
  for (const Entry& e : kTypes)
    if (e.ext == ext) return e.mime;
  return {};
}

std::string one_line(std::string_view s) {
  std::string out;
  for (std::string_view w : text::split_whitespace(s)) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

void break_wrapped_line(std::string& paragraph) {
  // The hyphen must follow a letter: "max-" gets no blank, while "3-" or a lone "-" does. The size
  // check guarantees that a character stands before the hyphen.
  const bool divided_word = paragraph.size() > 1 && paragraph.back() == '-' &&
                            text::is_letter(text::cp_before(paragraph, paragraph.size() - 1));
  if (!divided_word) paragraph += ' ';
}

// The value is repaired before it is split into words, and checked for being empty before the
// separator is written, so a skipped item leaves no trace. Line starts need no protection because
// the value follows the label; the label itself is written unescaped.
void append_list_item(std::string& list, std::string_view label, std::string_view value) {
  const std::string line = one_line(text::repair_utf8(value));
  if (line.empty()) return;
  if (!list.empty()) list += '\n';
  list += "- ";
  list += label;
  list += ": ";
  list += escape_inline(line);
}

std::string join_blocks(const std::vector<std::string>& blocks) {
  std::string out;
  for (const std::string& b : blocks) {
    if (text::is_blank(b)) continue;
    // The separator depends on the output so far, not on the index, so blank blocks at the start
    // leave no gap.
    if (!out.empty()) out += "\n\n";
    out += b;
  }
  return out;
}

}  // namespace tolvane::general
