// Programs we start: each in a process group of its own, so that it and
// everything it starts can be stopped together, waited for with a watch
// that may give up on it, and never left running.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tolvane::platform {

// A process, and the group it leads.
using ProcessId = int;

ProcessId current_process();
// Whether the process is known to have ended; false while it runs or when
// the system will not say.
bool process_gone(ProcessId process);

// The environment of this process, as "NAME=value" entries.
std::vector<std::string> environment();

// Starts `args[0]` (a full path) with `args` in a new process group: no
// input, its output and errors into `output` (made readable by the owner
// only), `environment` as its environment, and the signals it would get at
// its own start (interrupts that this program takes on a thread of its own
// among them) back to their defaults. 0 or the error.
//
// With `options`, the program also starts in a session of its own (no
// controlling terminal, so nothing it runs can type into the user's) and
// with a bound on the memory each of its processes may map.
struct StartOptions {
  bool own_session = false;
  // Bytes of address space per process, inherited by what it starts; 0 for
  // no bound. A process that needs more sees its allocations fail.
  std::uint64_t memory = 0;
};
int start_in_group(const std::vector<std::string>& args, const std::filesystem::path& output,
                   const std::vector<std::string>& environment, ProcessId& process,
                   const StartOptions& options = {});

// How a process started above ended.
struct ProcessEnd {
  bool timed_out = false;  // given up on by the caller's watch
  bool signalled = false;  // ended by a signal
  int exit_code = 0;       // when it ended by itself
};

// Waits for `process`, asking `stop` between looks whether to give up on
// it. Whether it ended or was given up on, its whole group is then killed,
// before the process is reaped, so that nothing it started lingers and its
// number cannot yet have been given to another process.
ProcessEnd wait_then_end_group(ProcessId process, const std::function<bool()>& stop);

// The processor time the processes of `process`'s group have used so far,
// with that of their children already ended: the measure of how much work
// a program we started has done. Reads the system's process table, so it is
// for looks a fraction of a second apart, not for a tight loop.
std::chrono::nanoseconds group_cpu_time(ProcessId process);

// The same look at the group, with the address space of its largest
// process now: how near it is to a memory bound.
struct GroupUsage {
  std::chrono::nanoseconds cpu{};
  std::uint64_t largest_address_space = 0;  // bytes
};
GroupUsage group_usage(ProcessId process);

// Kills the group at once. Safe in a signal handler.
void kill_group(ProcessId process) noexcept;

}  // namespace tolvane::platform
