/*
 * Wraps a text in an HTML comment, by appending or as a new string.
 */
#include "markdown/warning.hpp"

namespace tolvane::markdown {

void append_warning_comment(std::string& out, std::string_view text) {
  out += "<!-- ADVERTENCIA: ";
  out += text;
  out += " -->";
}

std::string warning_comment(std::string_view text) {
  std::string out;
  // The markers take 18 + 4 = 22 bytes, so 24 is enough.
  out.reserve(text.size() + 24);
  append_warning_comment(out, text);
  return out;
}

}  // namespace tolvane::markdown
