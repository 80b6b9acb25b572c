// A ZIP member read ahead on a second thread: inflating the next chunk
// overlaps with whatever the caller does with the one it has, which for a
// large worksheet hides most of the inflating. ISA-L made the inflating
// several times cheaper, and the thread still pays: a workbook of 200,000
// rows converts in about a seventh less time with it, for the same
// processor time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/zip.hpp"

namespace tolvane::io {

class ReadAhead {
 public:
  // With `background` false the member is read on the caller's thread,
  // chunk by chunk, as it asks (no thread is worth starting for a small
  // part).
  ReadAhead(ZipEntry entry, std::size_t chunk_size, bool background);
  // Stops the reading thread and waits for it.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Puts the next chunk of the member in `chunk` (its old storage is
  // reused); false at the end. A failure to read the member (ZipError) is
  // thrown here, in order, once the chunks before it have been taken.
  bool next(std::string& chunk);

 private:
  void produce();

  ZipEntry entry_;
  const std::size_t chunk_size_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> ready_;
  std::vector<std::string> spare_;
  std::exception_ptr failure_;
  bool done_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace tolvane::io
