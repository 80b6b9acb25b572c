// Stopping a run at its user's word. Quick work simply finishes its file;
// the slow work that runs outside our own loops (LibreOffice, text
// recognition) gives up at once instead and marks its file as cut short,
// so that the run writes nothing half-made of it. The run itself asks
// between files whether to go on.
#pragma once

#include <atomic>

namespace tolvane::general {

// A program runs one run at a time, so the process has one stop request.
// Code that may run from a copy of this library inside a helper library
// (the text recogniser) is handed the object itself, never the function
// that finds it.
struct StopSignal {
  std::atomic<bool> requested{false};
  // Some work gave up because of the request: its file is not whole.
  std::atomic<bool> cut{false};

  bool stop_requested() const noexcept { return requested.load(std::memory_order_acquire); }
  // Marks the file as cut short and throws, once a stop is requested.
  void throw_if_stopped();
};

// What a file cut short fails with.
inline constexpr char kStoppedMessage[] = "la conversión se detuvo antes de terminar este archivo";

StopSignal& stop_signal() noexcept;
inline bool stop_requested() noexcept { return stop_signal().stop_requested(); }
inline void throw_if_stopped() { stop_signal().throw_if_stopped(); }
// Any thread.
inline void request_stop() noexcept { stop_signal().requested.store(true, std::memory_order_release); }
// Before a run starts: a request left by the last run is forgotten.
void clear_stop() noexcept;
// At the start of each file of a run.
inline void begin_file_under_stop() noexcept { stop_signal().cut.store(false, std::memory_order_release); }
inline bool file_was_cut() noexcept { return stop_signal().cut.load(std::memory_order_acquire); }

}  // namespace tolvane::general
