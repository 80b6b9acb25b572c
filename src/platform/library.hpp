// Libraries opened while the program runs, and the program's own file,
// beside which it finds those that come with it.
#pragma once

#include <filesystem>
#include <string>

namespace tolvane::platform {

// The file of the running program; empty when it cannot be known.
std::filesystem::path program_file();

// Libraries opened while the program runs. A library opened here stays
// open for good: what it hands over is used until the end.
// By full path (or by the loader's own name of it), resolving every symbol
// now; null with `error` set when it cannot be opened.
void* open_library(const std::filesystem::path& file, std::string& error);
void* library_symbol(void* library, const char* name);
// Closes a library that turned out unusable.
void close_library(void* library);
// A symbol of `library` if the program has loaded it already (it is not
// loaded for the question), or of whatever the program has loaded when
// `library` is null.
void* loaded_symbol(const char* library, const char* name);

}  // namespace tolvane::platform
