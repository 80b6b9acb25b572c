// The one way into the UI thread from any other: calls are queued in the
// order they are posted and run one at a time on the thread that owns the
// window. Once the window is gone, queued and later calls are dropped.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThread;
class QTimer;

namespace tolvane::app {

class UiBridge : public std::enable_shared_from_this<UiBridge> {
 public:
  // `target` lives on the UI thread and outlives every call that runs; the
  // owner calls close() before `target` goes.
  static std::shared_ptr<UiBridge> create(QObject* target);

  UiBridge(const UiBridge&) = delete;
  UiBridge& operator=(const UiBridge&) = delete;

  // Queues a call for the UI thread and returns at once. Returns false, and
  // drops the call, once the window is gone.
  bool post(std::function<void()> call);

  // Whether the calling thread is the UI thread.
  bool on_ui_thread() const;

  // On the UI thread, when the window goes: queued calls are dropped and
  // later posts do nothing.
  void close();
  bool closed() const;

 private:
  explicit UiBridge(QObject* target);
  void drain();      // a posted event: the queue was empty before
  void resume();     // the timer: the last slice gave the loop its turn
  void run_slice();  // runs queued calls for a few milliseconds at most

  mutable std::mutex mutex_;
  QObject* target_;       // null once closed
  QThread* ui_thread_;
  QTimer* resume_;          // owned by the target; touched on the UI thread only
  std::deque<std::function<void()>> calls_;
  bool scheduled_ = false;  // a drain event is on its way to the UI thread
  bool yielding_ = false;   // the resume timer is running
};

}  // namespace tolvane::app
