// How a file name splits into stem and extension. One rule for the whole
// program: the queue, the routing, the destination names and the general
// converter's choice of reader all use it.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::text {

// The extension of a file name as written: from its last dot on, when that
// dot is neither the first nor the last character of the name ("" when there
// is no such dot). ".bashrc" and "nota." have none.
std::string_view extension_of(std::string_view name);

// The name without its extension (the whole name when it has none).
std::string_view stem_of(std::string_view name);

// The extension in lower case, as extensions are compared.
std::string lower_extension(std::string_view name);

}  // namespace tolvane::text
