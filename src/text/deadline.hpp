// A flag raised when time runs out, for libraries that poll a flag of ours
// to stop long work (MuPDF's cookie): the flag is raised once the limit has
// passed, unless the Deadline is destroyed first; once its destructor has
// returned the flag is never touched again.
//
// One watchdog thread serves every deadline of the process, started with the
// first: a document of many pages sets a deadline per page, and a thread of
// its own for each would cost more than reading a short page.
#pragma once

#include <chrono>
#include <cstdint>

namespace tolvane::text {

class Deadline {
 public:
  Deadline(volatile int* flag, std::chrono::milliseconds limit);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::uint64_t id_;
};

}  // namespace tolvane::text
