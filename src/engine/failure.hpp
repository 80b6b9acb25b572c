// Caught failures as the user reads them and as a developer reads them.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tolvane::engine {

// The failure's message, in Spanish where the system supplies it: a
// file-system failure is described by what went wrong and the path it
// concerns, never by the C library's English text. Always valid UTF-8 and
// one line: control characters in a quoted name are shown escaped.
std::string failure_message(const std::exception_ptr& failure);

// For standard error: what was being done, the kind of failure and its
// message, on one line.
std::string failure_description(std::string_view context, const std::exception_ptr& failure);

}  // namespace tolvane::engine
