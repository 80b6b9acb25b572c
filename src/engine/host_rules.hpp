// The few rules of the engine that differ between Windows and the other
// systems, behind the one switch of platform/host.hpp. The program follows
// the host's rules; tests flip the switch to check the Windows behaviour on
// any machine.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/host.hpp"

namespace tolvane::engine {

struct Platform {
  // Windows: paths compared without regard to letter case, CR LF line ends
  // in written text.
  bool windows = false;

  // The rules of the system this program was built for.
  static constexpr Platform host() { return Platform{platform::kWindows}; }

  // The form in which two path texts (or two parts of a path) are compared:
  // lower-cased on Windows, as written elsewhere.
  std::string path_key(std::string_view path_text) const;

  // Text as a text-mode write leaves it on disk: every line feed becomes
  // CR LF on Windows (one already preceded by CR is left alone).
  std::string line_ends(std::string_view text) const;
};

// A path text (UTF-8) as a path, and back. Path texts are what the queue and
// the log hold; paths are what the file system is asked about.
std::filesystem::path path_from_text(std::string_view text);

// The written form of a path text that the queue keeps: the platform's
// separator throughout, no repeated separators, no "." parts and no trailing
// separator. ".." parts are kept: dropping them would change the meaning of
// a path that passes through a link.
std::string normalize_path_text(std::string_view text);

}  // namespace tolvane::engine
