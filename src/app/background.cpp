/*
 * Counts detached threads in a state that each thread co-owns, so the mutex, count and condition
 * variable last until the final thread has reported its end.
 */
#include "app/background.hpp"

#include <thread>

namespace tolvane::app {

void BackgroundThreads::start(std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    // Counted before the thread exists, so an idle() right after start() already sees it.
    ++state_->running;
  }
  std::thread([state = state_, work = std::move(work)]() mutable {
    work();
    work = nullptr;  // what the work held goes before the thread counts as ended
    std::lock_guard lock(state->mutex);
    --state->running;
    state->changed.notify_all();
  }).detach();
}

bool BackgroundThreads::idle() const {
  std::lock_guard lock(state_->mutex);
  return state_->running == 0;
}

bool BackgroundThreads::wait_idle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->running == 0; });
}

}  // namespace tolvane::app
