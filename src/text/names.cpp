/*
 * Splits file names at the last dot; stem and lower-case extension both rest on the same rule.
 */
#include "text/names.hpp"

#include "text/unicode.hpp"

namespace tolvane::text {

std::string_view extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  // The dot is kept: "a.tar.gz" gives ".gz".
  return name.substr(dot);
}

std::string_view stem_of(std::string_view name) {
  return name.substr(0, name.size() - extension_of(name).size());
}

std::string lower_extension(std::string_view name) { return to_lower(extension_of(name)); }

}  // namespace tolvane::text
