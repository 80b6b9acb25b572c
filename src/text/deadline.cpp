#include "text/deadline.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane::text {

namespace {

using Clock = std::chrono::steady_clock;

// The deadlines not yet past or ended, watched by one thread that sleeps
// until the earliest. There are never more of them than files converted at
// once, so a plain list is searched.
class Watchdog {
 public:
  static Watchdog& instance() {
    static Watchdog watchdog;
    return watchdog;
  }

  std::uint64_t arm(volatile int* flag, Clock::time_point when) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { watch(); });
    const std::uint64_t id = ++last_id_;
    pending_.push_back({id, when, flag});
    changed_.notify_one();
    return id;
  }

  // Flags are raised under the lock, so once this returns the flag of `id`
  // is left alone.
  void disarm(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_, [id](const Entry& e) { return e.id == id; });
  }

  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Entry {
    std::uint64_t id;
    Clock::time_point when;
    volatile int* flag;
  };

  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (pending_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto earliest = std::min_element(pending_.begin(), pending_.end(),
                                             [](const Entry& a, const Entry& b) { return a.when < b.when; });
      if (Clock::now() >= earliest->when) {
        *earliest->flag = 1;
        pending_.erase(earliest);
        continue;
      }
      // wait_until reads the time again after waking, when other threads may
      // have grown or shrunk the list under it: it must wait on a copy.
      const Clock::time_point when = earliest->when;
      changed_.wait_until(lock, when);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> pending_;
  std::uint64_t last_id_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

Deadline::Deadline(volatile int* flag, std::chrono::milliseconds limit)
    : id_(Watchdog::instance().arm(flag, Clock::now() + limit)) {}

Deadline::~Deadline() { Watchdog::instance().disarm(id_); }

}  // namespace tolvane::text
