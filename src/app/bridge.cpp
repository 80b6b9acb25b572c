#include "app/bridge.hpp"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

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
  std::shared_ptr<UiBridge> bridge(new UiBridge(target));
  // The timer belongs to the target, so it goes, stopped, with the window.
  QObject::connect(bridge->resume_, &QTimer::timeout, target,
                   [weak = std::weak_ptr<UiBridge>(bridge)] {
                     if (auto self = weak.lock()) self->resume();
                   });
  return bridge;
}

UiBridge::UiBridge(QObject* target)
    : target_(target), ui_thread_(target->thread()), resume_(new QTimer(target)) {
  resume_->setSingleShot(true);
  resume_->setInterval(0);
}

bool UiBridge::post(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  if (!target_) return false;
  calls_.push_back(std::move(call));
  if (!scheduled_ && !yielding_) {
    scheduled_ = true;
    // The event goes to the target, so destroying the target also discards
    // a drain still on its way.
    QMetaObject::invokeMethod(
        target_, [self = shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
  }
  return true;
}

void UiBridge::drain() {
  {
    std::lock_guard lock(mutex_);
    scheduled_ = false;
    // A slice has just given the loop its turn; the timer goes on with the
    // queue once the loop has had it.
    if (yielding_) return;
  }
  run_slice();
}

void UiBridge::resume() {
  {
    std::lock_guard lock(mutex_);
    yielding_ = false;
  }
  run_slice();
}

void UiBridge::run_slice() {
  QElapsedTimer slice;
  slice.start();
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (!target_ || calls_.empty()) return;
      if (slice.elapsed() >= kSliceMs) {
        // Go on from a timer, not from another posted event: posted events
        // would run before the loop got to its timers and input.
        yielding_ = true;
        resume_->start();
        return;
      }
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    // A call may open a modal dialog, whose event loop runs further drains
    // for what is posted meanwhile: each call is taken from the queue before
    // it runs, so the order holds either way. A failing call is reported
    // and the next runs.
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
