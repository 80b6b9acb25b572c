// Which files a folder contributes to the queue.
#pragma once

#include <array>
#include <iterator>
#include <string_view>

#include "general/formats.hpp"

namespace tolvane::engine {

// The extensions that admit a file found inside an added folder, lower case
// with the leading dot: those of every format the program converts, in the
// order of its table (general/formats.hpp). Files named one by one are
// accepted whatever their extension; the routing decides what converts each.
inline constexpr auto SUPPORTED_EXTENSIONS = [] {
  std::array<std::string_view, std::size(general::kFormats)> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = general::kFormats[i].extension;
  return out;
}();

// True when the name's extension (text/names.hpp), in lower case, is one of
// SUPPORTED_EXTENSIONS.
bool has_supported_extension(std::string_view name);

}  // namespace tolvane::engine
