#include "engine/extensions.hpp"

#include <algorithm>
#include <string>

#include "text/names.hpp"

namespace tolvane::engine {

bool has_supported_extension(std::string_view name) {
  const std::string ext = text::lower_extension(name);
  return !ext.empty() && std::find(SUPPORTED_EXTENSIONS.begin(), SUPPORTED_EXTENSIONS.end(),
                                   ext) != SUPPORTED_EXTENSIONS.end();
}

}  // namespace tolvane::engine
