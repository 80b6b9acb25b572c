/*
 * Turns free-form names into ones fit for file names and builds picture names from them. A
 * Markdown file name loses its extension, its stem is slugged into a prefix, and number and
 * extension are then appended to that prefix.
 */
#include "postprocess/conventions.hpp"

#include <cstdio>

#include "text/names.hpp"
#include "text/unicode.hpp"

namespace tolvane::postprocess {

using text::next_cp;

std::string slug(std::string_view nombre) {
  std::string s;
  s.reserve(nombre.size());
  bool in_run = false;
  std::size_t i = 0;
  while (i < nombre.size()) {
    std::size_t start = i;
    char32_t c = next_cp(nombre, i);
    if (text::is_word_char(c) || c == '.' || c == '-') {
      s.append(nombre.substr(start, i - start));
      in_run = false;
    } else if (!in_run) {
      // One "_" stands for a whole run: "a (b)" becomes "a_b_", and the trim below leaves "a_b".
      s += '_';
      in_run = true;
    }
  }
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && (s[b] == '_' || s[b] == '.')) ++b;
  while (e > b && (s[e - 1] == '_' || s[e - 1] == '.')) --e;
  if (b == e) return "doc";
  return s.substr(b, e - b);
}

std::string image_prefix(std::string_view md_name) { return slug(text::stem_of(md_name)); }

std::string image_name(std::string_view prefijo, unsigned number, std::string_view extension) {
  char num[16];
  // 7 gives "07", while 123 keeps its three digits.
  std::snprintf(num, sizeof num, "%02u", number);
  std::string out(prefijo);
  out += "_img";
  out += num;
  out += extension;
  return out;
}

}  // namespace tolvane::postprocess
