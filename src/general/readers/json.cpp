// JSON (.json): the text as it stands in a fenced block marked json. It is
// not parsed, so a file that is not valid JSON is still shown as written.
#include "general/services/decode.hpp"
#include "general/readers/pieces.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

std::string read_json(const std::filesystem::path& path, const ReadOptions& /*options*/) {
  const std::string content = decode_owned_text(io::read_file(path));
  if (text::is_blank(content)) return {};
  return fenced_block(content, "json");
}

}  // namespace tolvane::general
