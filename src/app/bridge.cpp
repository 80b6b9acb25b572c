#include "app/bridge.hpp"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "app/failures.hpp"

namespace tolvane::app {

namespace {

// How long one turn of the UI thread may spend on queued calls before it
// lets the event loop paint and take input again. A fast run posts lines far
// quicker than a window can show them; working through them in slices keeps
// the window responsive while every call still runs, in order.
constexpr qint64 kSliceMs = 8;

}  // namespace

std::shared_ptr<UiBridge> UiBridge::create(QObject* target) {
  return std::shared_ptr<UiBridge>(new UiBridge(target));
}

UiBridge::UiBridge(QObject* target) : target_(target), ui_thread_(target->thread()) {}

bool UiBridge::post(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  if (!target_) return false;
  calls_.push_back(std::move(call));
  if (!scheduled_) schedule_locked();
  return true;
}

void UiBridge::schedule_locked() {
  scheduled_ = true;
  // The event goes to the target, so destroying the target also discards a
  // drain still on its way.
  QMetaObject::invokeMethod(
      target_, [self = shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
}

void UiBridge::drain() {
  {
    std::lock_guard lock(mutex_);
    scheduled_ = false;
  }
  QElapsedTimer slice;
  slice.start();
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (!target_ || calls_.empty()) return;
      if (slice.elapsed() >= kSliceMs) {
        if (!scheduled_) schedule_locked();
        return;
      }
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    // A call may open a modal dialog, whose event loop may run further
    // drains: each call is taken from the queue before it runs, so the
    // order holds either way. A failing call is reported and the next runs.
    guarded("llamada a la ventana", call);
  }
}

bool UiBridge::on_ui_thread() const { return QThread::currentThread() == ui_thread_; }

void UiBridge::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
    dropped.swap(calls_);
  }
  // `dropped` is destroyed here, outside the lock.
}

bool UiBridge::closed() const {
  std::lock_guard lock(mutex_);
  return target_ == nullptr;
}

}  // namespace tolvane::app
