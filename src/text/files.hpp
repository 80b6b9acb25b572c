// Small file-system helpers shared by every producer of files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane::text {

// Creates a folder and any missing parents; an existing folder is fine.
// Throws std::filesystem::filesystem_error (for example when a file stands
// where a folder should be).
void make_dirs(const std::filesystem::path& dir);

// Writes the bytes to a file, replacing what was there. Throws
// std::system_error naming the file when it cannot be written in full.
void write_file(const std::filesystem::path& file, std::string_view bytes);

// Reads a whole file as bytes. Throws std::system_error when it cannot.
std::string read_file(const std::filesystem::path& file);

// Writes the bytes to `tmp` and then renames it over `dest`, so a reader
// sees either the old file or the new one, never half of it. On failure the
// temporary file is removed and the error propagates.
void replace_file_atomically(const std::filesystem::path& dest, std::string_view bytes,
                             const std::filesystem::path& tmp);

// A path as UTF-8 text, for messages.
std::string path_text(const std::filesystem::path& p);

}  // namespace tolvane::text
