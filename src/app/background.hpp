// The window's background threads: the engine loader and the worker of each
// run. They do not keep the program alive: closing the window ends the
// program at once, abandoning a run in progress. Each thread holds what it
// uses, so nothing it touches goes away under it meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tolvane::app {

class BackgroundThreads {
 public:
  BackgroundThreads() : state_(std::make_shared<State>()) {}

  // Runs `work` on a new detached thread. `work` must not throw.
  void start(std::function<void()> work);

  // Whether no thread started here is still running.
  bool idle() const;

  // Waits until idle() or the time is up; returns idle().
  bool wait_idle(std::chrono::milliseconds limit) const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tolvane::app
