// What the fuzz targets for packages (Word, PowerPoint) share: a scratch
// folder of their own, and a package built from the fuzzer's input cut at
// "\n--parte--\n" into the parts of a document, so that the fuzzer can
// change each part's bytes without having to write ZIP archives.
#pragma once

#include <zip.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/native_path.hpp"
#include "platform/process.hpp"

namespace tolvane::fuzzing {

// A folder for this process under the temporary folder, created once.
inline std::filesystem::path scratch_folder(std::string_view name) {
  std::filesystem::path d = std::filesystem::temp_directory_path() /
                            (std::string(name) + "_" + std::to_string(tolvane::platform::current_process()));
  std::filesystem::create_directories(d);
  return d;
}

// Writes the package: the input's pieces under `parts` in order (as many
// pieces as there are, at most one per name), and the `fixed` members as
// they are. False when the archive could not be written.
inline bool write_package(const std::filesystem::path& path, std::string_view input,
                          std::span<const char* const> parts,
                          const std::vector<std::pair<std::string, std::string>>& fixed = {}) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  constexpr std::string_view kSep = "\n--parte--\n";
  while (pieces.size() < parts.size()) {
    const std::size_t k = input.find(kSep, pos);
    pieces.emplace_back(input.substr(pos, k == std::string_view::npos ? std::string_view::npos : k - pos));
    if (k == std::string_view::npos) break;
    pos = k + kSep.size();
  }
  int err = 0;
  zip_t* z = zip_open(tolvane::platform::native_path(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) return false;
  // The buffers must live until the archive is closed: both lists do.
  auto add = [&](const std::string& name, const std::string& bytes) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (src == nullptr || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(src);
      return false;
    }
    return true;
  };
  bool ok = true;
  for (const auto& [name, bytes] : fixed) ok = ok && add(name, bytes);
  for (std::size_t i = 0; ok && i < pieces.size(); ++i) ok = add(parts[i], pieces[i]);
  if (!ok || zip_close(z) != 0) {
    zip_discard(z);
    return false;
  }
  return true;
}

}  // namespace tolvane::fuzzing
