// What the single conversions and the batch share of running LibreOffice:
// its command line on a private profile, its process group, and how its end
// is read. Only libreoffice.cpp and libreoffice_batch.cpp include this.
#pragma once

#include <chrono>
#include <cstdint>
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

// The address space each LibreOffice process may map, and how a failure
// names it. The program and its libraries take about half a gigabyte before
// any document is open; the rest is for the document.
inline constexpr std::uint64_t kOfficeMemory = 1536ull << 20;
inline constexpr const char* kOfficeMemoryText = "1,5 GiB";

// Starts the arguments in a session and process group of its own, its
// output, temporary and other files inside `dir`, under kOfficeMemory; on
// Linux inside a sandbox (see office_sandboxed) that shows it `dir`, with
// `read_only` (paths inside it) only to read, and the system folders it runs
// from, read-only, and no network. wait_for waits for it (asking `stop`
// between looks whether to give up on it), then ends its whole group.
platform::ProcessId spawn(const std::vector<std::string>& args, const std::filesystem::path& dir,
                          const std::vector<std::filesystem::path>& read_only);
Ending wait_for(platform::ProcessId pid, const std::function<bool()>& stop);

// Whether LibreOffice has passed its limit: `limit` of work (processor time
// of its whole process group) since the watch began or last restarted, so
// that a busy machine gives it the same chance as an idle one; or, for a
// LibreOffice that waits on something that never comes and so works no
// more, kWallBackstop times the limit on the clock.
class WorkLimit {
 public:
  static constexpr int kWallBackstop = 3;

  WorkLimit(platform::ProcessId pid, std::chrono::milliseconds limit);
  // It made progress: the limit counts from now.
  void restart();
  bool passed();
  // Whether any look found one of its processes near kOfficeMemory: a
  // LibreOffice that then fails has most likely run out of it.
  bool neared_memory_bound() const { return largest_ >= kOfficeMemory / 10 * 9; }

 private:
  using Clock = std::chrono::steady_clock;
  platform::ProcessId pid_;
  std::chrono::milliseconds limit_;
  std::chrono::nanoseconds work_at_start_{};
  Clock::time_point started_;
  Clock::time_point next_look_;
  std::uint64_t largest_ = 0;
};

// What a failure says when LibreOffice passed its limit while `doing`.
std::string hung_message(std::chrono::milliseconds limit, const std::string& doing);

// A crash (a signal, or an exit code above 128 from the launcher script).
bool abnormal_end(const Ending& ending);
// What a failure says when LibreOffice crashed while `doing`: running out
// of its memory is one way it crashes, and it cannot tell us which, so the
// message names the bound; and when it was seen near the bound, that it
// passed it.
std::string crash_message(const std::string& doing);
std::string memory_message(const std::string& doing);


// Whether a converted package was written to its end.
bool whole_package(const std::filesystem::path& file);

}  // namespace tolvane::general::office_detail
