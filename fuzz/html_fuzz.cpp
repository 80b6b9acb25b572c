// Feeds arbitrary bytes to the HTML conversion, as a file's bytes (encoding
// found from the bytes) and as text already in UTF-8: it never crashes or
// hangs, and gives valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "general/html/html.hpp"
#include "text/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tolvane::postprocess::Warnings avisos;
  tolvane::general::HtmlOptions options;
  options.avisos = &avisos;
  // Every other picture "found", so both ways of writing images run.
  options.resolve_image = [](std::string_view src) -> std::optional<tolvane::general::HtmlImage> {
    if (src.size() % 2 == 0) return std::nullopt;
    return tolvane::general::HtmlImage{"", std::string(src)};
  };
  if (!tolvane::text::is_valid_utf8(tolvane::general::html_bytes_to_markdown(bytes, options)))
    std::abort();
  const std::string utf8 = tolvane::text::repair_utf8(bytes);
  if (!tolvane::text::is_valid_utf8(tolvane::general::html_to_markdown(utf8, options))) std::abort();
  return 0;
}
