/*
 * Builds small pieces of Markdown as strings, keeping nothing between calls. Raw image bytes are
 * encoded by data_image and handed to data_image_base64, which alone writes the image syntax.
 * Metadata values pass through one_line before they are escaped, and an empty result there is what
 * drops an item.
 */
#include "general/readers/pieces.hpp"

#include <algorithm>

#include "text/base64.hpp"
#include "text/names.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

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
  // One backtick more than the longest run, and at least three: a run of 4 inside gives a fence of
  // 5, while text without backticks gets 3.
  const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  std::string out;
  out.reserve(text.size() + 2 * fence.size() + language.size() + 2);
  out += fence;
  out += language;
  out += '\n';
  out += text;
  // The closing fence must start a line of its own to count as one.
  if (!text.empty() && text.back() != '\n') out += '\n';
  out += fence;
  return out;
}

std::string data_image_base64(std::string_view alt, std::string_view mime, std::string_view base64) {
  std::string out = "![";
  for (std::size_t i = 0; i < alt.size();) {
    std::size_t j = i;
    // next_cp moves j past one code point, so bytes i to j are copied whole and a multi-byte
    // character is never split.
    const char32_t c = text::next_cp(alt, j);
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
  for (char c : base64)
    if (!text::detail::ascii_is_space(static_cast<unsigned char>(c))) out += c;
  out += ')';
  return out;
}

std::string data_image(std::string_view alt, std::string_view mime, std::string_view bytes) {
  return data_image_base64(alt, mime, text::encode_base64(bytes));
}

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
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // The table holds lower-case extensions with their dot, and the comparison below is exact.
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
  // The character before the hyphen must be a letter: "max-" gets no blank, but "10-" and a lone
  // "-" do.
  const bool divided_word = paragraph.size() > 1 && paragraph.back() == '-' &&
                            text::is_letter(text::cp_before(paragraph, paragraph.size() - 1));
  if (!divided_word) paragraph += ' ';
}

void append_list_item(std::string& list, std::string_view label, std::string_view value) {
  // Invalid UTF-8 is repaired first, so the splitting and escaping work on well-formed text.
  const std::string line = one_line(text::repair_utf8(value));
  if (line.empty()) return;
  if (!list.empty()) list += '\n';
  list += "- ";
  list += label;
  list += ": ";
  list += markdown::escape_inline(line, markdown::kProse);
}

std::string join_blocks(const std::vector<std::string>& blocks) {
  std::string out;
  for (const std::string& b : blocks) {
    // Skipped before the separator is written, so "a", " ", "b" gives one gap, not two.
    if (text::is_blank(b)) continue;
    if (!out.empty()) out += "\n\n";
    out += b;
  }
  return out;
}

}  // namespace tolvane::general
