// The form of a path that a C library taking `const char*` file names
// wants: the path's own bytes where the system names files in bytes, its
// UTF-8 text on Windows (where the libraries we call read narrow names as
// UTF-8). Every such call goes through here, so a name outside the local
// code page still reaches the file.
#pragma once

#include <filesystem>
#include <string>

#include "platform/host.hpp"

namespace tolvane::platform {

#ifdef _WIN32
std::string native_path(const std::filesystem::path& path);
#else
// No copy: the path already holds the bytes the system takes.
inline const std::string& native_path(const std::filesystem::path& path) { return path.native(); }
#endif

}  // namespace tolvane::platform
