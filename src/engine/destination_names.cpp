#include "engine/destination_names.hpp"

#include <filesystem>

#include "postprocess/conventions.hpp"
#include "io/disk.hpp"
#include "text/names.hpp"

namespace tolvane::engine {

namespace fs = std::filesystem;

std::string second_stem(std::string_view stem, std::string_view source_name) {
  const std::string_view ext = text::extension_of(source_name);
  std::string out(stem);
  out += '_';
  out += ext.substr(ext.empty() ? 0 : 1);
  return out;
}

std::string numbered(std::string_view base, unsigned n) {
  std::string out(base);
  out += '_';
  out += std::to_string(n);
  return out;
}

std::optional<std::string_view> without_number(std::string_view name) {
  const std::size_t bar = name.rfind('_');
  if (bar == std::string_view::npos || bar + 1 >= name.size()) return std::nullopt;
  const std::string_view digits = name.substr(bar + 1);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (digits[0] == '0' || digits == "1") return std::nullopt;
  return name.substr(0, bar);
}

std::string shard_key(std::string_view source_text, std::string_view output_folder, const Platform& platform) {
  const fs::path src = path_from_text(source_text);
  fs::path dest_dir = output_folder.empty() ? src.parent_path() : path_from_text(output_folder);
  if (dest_dir.empty()) dest_dir = ".";
  // The picture prefix turns spaces and signs into underscores, so "a b" and
  // "a+b" share a key; up to its first underscore it is also the start of
  // every .md name the stem can lead to.
  std::string head = postprocess::slug(text::stem_of(io::path_text(src.filename())));
  head = head.substr(0, head.find('_'));
  const fs::path key = fs::absolute(dest_dir / path_from_text(head)).lexically_normal();
  return platform.path_key(io::path_text(key));
}

}  // namespace tolvane::engine
