// Plain text (.txt): the text as it stands, decoded to UTF-8. It is not
// escaped: what looks like Markdown in a text file is taken as Markdown.
#include "general/services/decode.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"

namespace tolvane::general {

std::string read_text(const std::filesystem::path& path, const ReadOptions& /*options*/) {
  // Decoded in place when it is UTF-8 already (nearly always), so that a
  // large file is not held twice before its conversion starts.
  return decode_owned_text(io::read_file(path));
}

}  // namespace tolvane::general
