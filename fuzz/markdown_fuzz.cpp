// Feeds arbitrary text to the Markdown escapers, under every producer's
// rules. Escaping only ever adds backslashes, so with every backslash taken
// out, what comes out is what went in: no rule may lose or change a
// character. Where a producer escapes backslashes too, the escaped text
// reads back ("\x" is x) as exactly the input. A crash, a sanitizer report
// or a broken promise is a failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "markdown/escape.hpp"
#include "text/unicode.hpp"

namespace {

namespace md = tolvane::markdown;

std::string without_backslashes(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '\\') out += c;
  return out;
}

// "\x" read as x, as a Markdown reader reads an escaped character.
std::string read_back(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

void check(std::string_view input, const std::string& escaped, bool escapes_backslashes) {
  if (!tolvane::text::is_valid_utf8(escaped)) std::abort();
  if (without_backslashes(escaped) != without_backslashes(input)) std::abort();
  if (escapes_backslashes && read_back(escaped) != input) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Every producer hands the escapers valid UTF-8.
  if (!tolvane::text::is_valid_utf8(input)) return 0;
  for (const md::EscapeOptions* o : {&md::kProse, &md::kWord, &md::kHtml, &md::kHtmlImageAlt, &md::kPdf,
                                     &md::kUnderscores}) {
    check(input, md::escape_inline(input, *o), o->backslash);
    check(input, md::protect_line_starts(input, *o), false);
    check(input, md::escape_prose(input, *o), o->backslash);
  }
  check(input, md::escape_dollars(input), false);
  return 0;
}
