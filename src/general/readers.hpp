// The readers of the general converter. Each is a function from a file to
// Markdown that lives in a file of its own; adding a format is writing that
// file, declaring the function here and giving it a line in the table of
// registry.cpp.
#pragma once

#include <filesystem>
#include <string>

namespace tolvane::general {

struct ReadOptions {
  // Keep pictures inline as base64 "data:" images.
  bool keep_images = true;
};

// Throws with a Spanish message when the file cannot be read.
using Reader = std::string (*)(const std::filesystem::path& path, const ReadOptions& options);

std::string read_text(const std::filesystem::path& path, const ReadOptions& options);  // text.cpp

}  // namespace tolvane::general
