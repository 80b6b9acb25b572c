/*
 * Keeps the process's one stop signal and turns a pending request into an exception.
 */
#include "general/services/stop.hpp"

#include <stdexcept>

namespace tolvane::general {

void StopSignal::throw_if_stopped() {
  if (!stop_requested()) return;
  // Set before throwing, so the mark survives a caller that swallows the exception.
  cut.store(true, std::memory_order_release);
  throw std::runtime_error(kStoppedMessage);
}

StopSignal& stop_signal() noexcept {
  static StopSignal signal;
  return signal;
}

void clear_stop() noexcept {
  stop_signal().requested.store(false, std::memory_order_release);
  stop_signal().cut.store(false, std::memory_order_release);
}

}  // namespace tolvane::general
