// Writes a ZIP archive holding the given members, in order: the quickest way
// for a test to build a small package from a few XML strings. ZipWriter does
// the writing, for tests that need folders, raw names or passwords too.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "zip_writer.hpp"

namespace tolvane::testing {

using ZipMembers = std::vector<std::pair<std::string, std::string>>;

inline void write_zip(const std::filesystem::path& path, const ZipMembers& members) {
  ZipWriter zip;
  for (const auto& [name, bytes] : members) zip.add(name, bytes);
  zip.write(path);
}

}  // namespace tolvane::testing
