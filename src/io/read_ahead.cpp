/*
 * Inflates a ZIP member on a worker thread, one chunk at a time, and hands the chunks over in
 * order through a short queue. produce() fills ready_ and next() empties it, giving the caller's
 * old buffer back through spare_; mutex_ guards that shared state and changed_ wakes whichever
 * side waits. Without a thread, next() reads the member itself.
 */
#include "io/read_ahead.hpp"

namespace tolvane::io {

namespace {
// Chunks inflated and not yet taken: enough to keep both threads busy,
// little enough to cost a few hundred kilobytes.
constexpr std::size_t kQueued = 2;
}  // namespace

ReadAhead::ReadAhead(ZipEntry entry, std::size_t chunk_size, bool background)
    : entry_(std::move(entry)), chunk_size_(chunk_size) {
  if (background) thread_ = std::thread([this] { produce(); });
}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::produce() {
  while (true) {
    std::string buf;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || ready_.size() < kQueued; });
      if (stop_) return;
      if (!spare_.empty()) {
        buf = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    // The read runs without the lock, so next() can take chunks meanwhile; once started, this
    // thread alone reads entry_.
    std::size_t n = 0;
    try {
      buf.resize(chunk_size_);
      n = entry_.read(buf.data(), buf.size());
      buf.resize(n);
    } catch (...) {
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      done_ = true;
      changed_.notify_all();
      return;
    }
    std::lock_guard lock(mutex_);
    if (n == 0) done_ = true;
    else ready_.push_back(std::move(buf));
    changed_.notify_all();
    if (done_) return;
  }
}

bool ReadAhead::next(std::string& chunk) {
  if (!thread_.joinable()) {
    chunk.resize(chunk_size_);
    chunk.resize(entry_.read(chunk.data(), chunk.size()));
    return !chunk.empty();
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !ready_.empty() || done_; });
  // Queued chunks go out before failure_ is looked at, which keeps an error in its place.
  if (!ready_.empty()) {
    spare_.push_back(std::move(chunk));
    chunk = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return true;
  }
  chunk.clear();
  if (failure_) std::rethrow_exception(failure_);
  return false;
}

}  // namespace tolvane::io
