#include "engine/host_rules.hpp"

#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace tolvane::engine {

namespace fs = std::filesystem;

std::string Platform::path_key(std::string_view path_text) const {
  return windows ? text::to_lower(path_text) : std::string(path_text);
}

std::string Platform::line_ends(std::string_view text) const {
  if (!windows) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

fs::path path_from_text(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string normalize_path_text(std::string_view text) {
  const fs::path given = path_from_text(text);
  fs::path out;
  for (const fs::path& part : given) {
    // Iterating a path yields the root, then each name; "a//b" gives no empty
    // part, while a trailing separator gives one empty part at the end.
    if (part.empty() || part == ".") continue;
    out /= part;
  }
  if (out.empty() && !given.empty()) return ".";  // "." or "./." alone
  return io::path_text(out.make_preferred());
}

}  // namespace tolvane::engine
