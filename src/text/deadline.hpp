// A flag raised when time runs out, for libraries that poll a flag of ours
// to stop long work (MuPDF's cookie): a watchdog thread raises it after the
// limit unless the Deadline is destroyed first, and is joined on
// destruction, so no thread outlives it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tolvane::text {

class Deadline {
 public:
  Deadline(volatile int* flag, std::chrono::milliseconds limit)
      : watchdog_([this, flag, limit] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) *flag = 1;
        }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    watchdog_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watchdog_;  // last: starts once the rest is built
};

}  // namespace tolvane::text
