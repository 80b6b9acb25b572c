// What the single conversions and the batch share of running LibreOffice:
// its command line on a private profile, its process group, and how its end
// is read. Only office.cpp and office_batch.cpp include this.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace tolvane::general::office_detail {

using Ending = platform::ProcessEnd;

// The common start of every LibreOffice command line: headless, on the
// private profile inside `dir` (seeded on first use).
std::vector<std::string> office_args(const std::filesystem::path& office, const std::filesystem::path& dir);

// Starts the arguments in a process group of its own, its output and
// temporary files inside `dir`; wait_for waits for it (asking `stop`
// between looks whether to give up on it), then ends its whole group.
platform::ProcessId spawn(const std::vector<std::string>& args, const std::filesystem::path& dir);
Ending wait_for(platform::ProcessId pid, const std::function<bool()>& stop);

// What a failure says when LibreOffice passed its limit while `doing`.
std::string hung_message(std::chrono::milliseconds limit, const std::string& doing);

// A crash (a signal, or an exit code above 128 from the launcher script).
bool abnormal_end(const Ending& ending);

// Whether a converted package was written to its end.
bool whole_package(const std::filesystem::path& file);

}  // namespace tolvane::general::office_detail
