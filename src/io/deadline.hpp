// A flag raised when a piece of work has run too long, for libraries that
// poll a flag of ours to stop (MuPDF's cookie, Tesseract's cancel test).
//
// "Too long" is counted in processor time of the thread that set the
// deadline, not in wall time: on a machine busy with other programs the
// same page gets the same budget of work, so it is read (or cut) the same
// way, only later. A thread that waits on something that never comes uses
// no processor time, so a generous wall-clock backstop (kWallBackstop times
// the limit) raises the flag too.
//
// The flag is raised once, unless the Deadline is destroyed first; once its
// destructor has returned the flag is never touched again. One watchdog
// thread serves every deadline of the process, started with the first: a
// document of many pages sets a deadline per page, and a thread of its own
// for each would cost more than reading a short page.
#pragma once

#include <chrono>
#include <cstdint>

namespace tolvane::io {

inline constexpr int kWallBackstop = 10;

class Deadline {
 public:
  // `limit` of processor time of the calling thread, from now; the
  // backstop is kWallBackstop times the limit, or `backstop` when given.
  Deadline(volatile int* flag, std::chrono::milliseconds limit);
  Deadline(volatile int* flag, std::chrono::milliseconds limit, std::chrono::milliseconds backstop);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::uint64_t id_;
};

}  // namespace tolvane::io
