// Writes a ZIP archive holding the given members, in order: the quickest way
// for a test to build a small package from a few XML strings.
#pragma once

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::testing {

using ZipMembers = std::vector<std::pair<std::string, std::string>>;

inline void write_zip(const std::filesystem::path& path, const ZipMembers& members) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) throw std::runtime_error("zip_open");
  for (const auto& [name, bytes] : members) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (src == nullptr || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(src);
      zip_discard(z);
      throw std::runtime_error("zip_file_add");
    }
  }
  // The buffers must live until the archive is written, which they do here.
  if (zip_close(z) != 0) {
    zip_discard(z);
    throw std::runtime_error("zip_close");
  }
}

}  // namespace tolvane::testing
