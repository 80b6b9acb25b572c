// The one switch between the rules of Windows and those of the other
// systems. Everything that differs by system asks this, or sits in a file
// of this folder behind the same test.
#pragma once

namespace tolvane::platform {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// The file that takes any output and gives none, by its C name.
inline constexpr const char* kNullDevice = kWindows ? "NUL" : "/dev/null";

}  // namespace tolvane::platform
