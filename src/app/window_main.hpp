// The program's start-up and event loop, shared by `tolvane` and the
// start-up benchmark, which watches the very same path.
#pragma once

#include <functional>

namespace tolvane::app {

class ConverterApp;

// Creates the toolkit and the window, shows it and runs the event loop until
// the window closes. `started`, when given, runs once the window is built
// and before it is shown. Returns the event loop's status; when a background
// thread is still busy then (a run abandoned by closing the window), the
// process ends here at once instead.
int run_window(int argc, char** argv, const std::function<void(ConverterApp&)>& started = {});

}  // namespace tolvane::app
