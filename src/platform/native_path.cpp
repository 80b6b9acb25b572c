/*
 * On Windows, copies the path's UTF-8 text from char8_t into a plain std::string.
 */
#include "platform/native_path.hpp"

namespace tolvane::platform {

#ifdef _WIN32
std::string native_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
#endif

}  // namespace tolvane::platform
