#include "io/deadline.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cpu_time.hpp"

namespace tolvane::io {

namespace {

using Clock = std::chrono::steady_clock;

// The deadlines not yet past or ended, watched by one thread. A thread can
// use processor time no faster than the wall clock runs, so the watchdog
// sleeps until the earliest moment any budget could be spent, looks at
// every thread's clock, and sleeps again; on a busy machine it looks a few
// times more, never less. There are never more deadlines than files
// converted at once, so a plain list is searched.
class Watchdog {
 public:
  static Watchdog& instance() {
    static Watchdog watchdog;
    return watchdog;
  }

  std::uint64_t arm(volatile int* flag, std::chrono::milliseconds limit, std::chrono::milliseconds wall) {
    platform::ThreadCpuClock clock;
    const std::chrono::nanoseconds start = clock.now();
    const Clock::time_point backstop = Clock::now() + wall;
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { watch(); });
    const std::uint64_t id = ++last_id_;
    pending_.push_back({id, std::move(clock), start + limit, backstop, flag});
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
    platform::ThreadCpuClock clock;
    std::chrono::nanoseconds spent_at;  // the thread's processor time when the budget is spent
    Clock::time_point backstop;
    volatile int* flag;
  };

  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (pending_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const Clock::time_point now = Clock::now();
      Clock::time_point wake = Clock::time_point::max();
      for (auto e = pending_.begin(); e != pending_.end();) {
        const std::chrono::nanoseconds left = e->spent_at - e->clock.now();
        if (left <= std::chrono::nanoseconds::zero() || now >= e->backstop) {
          *e->flag = 1;
          e = pending_.erase(e);
          continue;
        }
        wake = std::min({wake, now + std::chrono::duration_cast<Clock::duration>(left), e->backstop});
        ++e;
      }
      // A local time: wait_until reads it again after waking, when other
      // threads may have changed the list.
      if (wake != Clock::time_point::max()) changed_.wait_until(lock, wake);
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
    : Deadline(flag, limit, limit * kWallBackstop) {}

Deadline::Deadline(volatile int* flag, std::chrono::milliseconds limit, std::chrono::milliseconds backstop)
    : id_(Watchdog::instance().arm(flag, limit, backstop)) {}

Deadline::~Deadline() { Watchdog::instance().disarm(id_); }

}  // namespace tolvane::io
