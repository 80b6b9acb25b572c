// Processor time, the measure of how much work a piece of code did: unlike
// the wall clock it does not grow while the thread waits for a core that
// other programs hold, so limits counted in it give the same outcome on an
// idle machine and on a busy one.
#pragma once

#include <chrono>
#include <memory>

namespace tolvane::platform {

// The processor time (user and system) the calling thread has used so far.
std::chrono::nanoseconds thread_cpu_time();

// The processor-time clock of the thread that made it, readable from any
// thread for as long as that thread lives.
class ThreadCpuClock {
 public:
  ThreadCpuClock();  // the calling thread's
  ~ThreadCpuClock();
  ThreadCpuClock(ThreadCpuClock&&) noexcept;
  ThreadCpuClock& operator=(ThreadCpuClock&&) noexcept;
  ThreadCpuClock(const ThreadCpuClock&) = delete;
  ThreadCpuClock& operator=(const ThreadCpuClock&) = delete;

  // The thread's processor time so far; zero when the system cannot say.
  std::chrono::nanoseconds now() const;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace tolvane::platform
