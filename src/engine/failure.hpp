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

// True for a file refused to keep within bounds rather than found damaged:
// memory that ran out, a part past a reader's size bound, a part built to
// expand past any bound. Such a failure is what the user must read, never
// "no text".
bool is_refusal(const std::exception_ptr& failure);

// For standard error: what was being done and the failure's reason as the
// log words it, then each cause it carries on a line of its own.
std::string failure_description(std::string_view context, const std::exception_ptr& failure);

}  // namespace tolvane::engine
