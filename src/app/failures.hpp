// What happens to failures in the window: a failure inside one handler is
// reported and the window goes on; a failure that ends the program leaves
// its description in "conversor_error.log" in the temporary folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tolvane::app {

// The fatal log: "conversor_error.log" in the system's temporary folder.
std::filesystem::path error_log_path();

// Replaces the fatal log's content with the description (UTF-8, the
// platform's line ends). Never throws: the program is already failing.
void write_error_log(std::string_view description);

// The calling thread's stack, one frame a line, innermost first.
std::string call_trace();

// From here on, a failure that ends the program (an exception nobody
// catches, or the toolkit giving up, e.g. without a display) writes the
// fatal log with its description and call trace before the program ends.
void install_fatal_handlers();

// Runs a handler of the window; a failure in it is described on standard
// error and goes no further, so the window goes on.
void guarded(std::string_view what, const std::function<void()>& handler) noexcept;

}  // namespace tolvane::app
