/*
 * Tests a file name's extension against the format table.
 */
#include "engine/extensions.hpp"

#include <string>

#include "text/names.hpp"

namespace tolvane::engine {

// An empty extension returns false before any lookup.
bool has_supported_extension(std::string_view name) {
  const std::string ext = text::lower_extension(name);
  return !ext.empty() && general::find_format(ext) != nullptr;
}

}  // namespace tolvane::engine
