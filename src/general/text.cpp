// Plain text (.txt): the text as it stands, decoded to UTF-8. It is not
// escaped: what looks like Markdown in a text file is taken as Markdown.
#include "general/decode.hpp"
#include "general/readers.hpp"
#include "text/files.hpp"

namespace tolvane::general {

std::string read_text(const std::filesystem::path& path, const ReadOptions& /*options*/) {
  return decode_text(text::read_file(path));
}

}  // namespace tolvane::general
