// The bodies of the pattern classes worked out from ICU's and PCRE2's own
// tables, shared by the regex layer (for library versions it was not built
// for) and the build step that writes the bodies for the versions it links.
#pragma once

#include <string>

#include "text/regex.hpp"

namespace tolvane::text {

PatternClassBodies bodies_from_tables();
// The Unicode versions of ICU ("15.0") and of PCRE2's tables ("14.0.0").
std::string icu_unicode_version();
std::string pcre2_unicode_version();

}  // namespace tolvane::text
