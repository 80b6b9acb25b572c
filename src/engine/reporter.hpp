// How a run talks to the outside. The window and the command line are two
// reporters of one and the same run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::engine {

// How the files of one run ended: written, blank (nothing written), failed.
struct RunCounts {
  std::size_t ok = 0;
  std::size_t vacios = 0;
  std::size_t failed = 0;
  // Files of a run stopped by its user that were never converted, the file
  // cut short by the stop among them. A run that was not stopped has none.
  std::size_t left = 0;
  // Files whose .md was already up to date (a run told which ones are), left
  // as they were.
  std::size_t skipped = 0;
};

// Which converter gave a file's result: one of our own (Word, PDF, Excel)
// or the general one; and when the general one followed an own converter
// that failed or found nothing, why.
struct Route {
  bool own = false;
  std::string fallback;  // empty unless an own converter gave up
};

// How one file of a run ended, for a reporter that keeps a record per file
// (the command line's machine-readable report, the window's row marks).
struct FileOutcome {
  enum class Kind { converted, blank, failed };
  std::string source;  // the path as queued
  Kind kind = Kind::failed;
  std::string output;       // the .md written; empty unless converted
  std::uintmax_t bytes = 0;  // its size
  std::vector<std::string> warnings;  // the warning comments put on top
  Route route;  // as far as the file got
  double seconds = 0;
  std::string error;  // the log's reason, for a failed file
  // A stop cut its conversion short: nothing written, and no failure of the
  // file's own; counted among the files left.
  bool stopped = false;
  // Its .md, `output`, was up to date and was left as it was: not
  // converted again (kind is converted, counted apart).
  bool skipped = false;
};

// log, set_status, set_progress, conversion_done and diagnostic are called
// on the run's worker thread, in the order the user must see them; a
// reporter with a UI thread posts them there, keeping that order. ask is
// called on the thread that runs the Office check, before any run starts.
class Reporter {
 public:
  virtual ~Reporter() = default;

  // One line of the log (a line that begins with "\n" shows an empty line
  // first).
  virtual void log(std::string_view line) = 0;
  // Replaces the one-line status.
  virtual void set_status(std::string_view text) = 0;
  // The progress: `value` files of `maximum` done. A bar shows a maximum of
  // at least 1.
  virtual void set_progress(std::size_t value, std::size_t maximum) = 0;
  // The run is over; nothing of it follows.
  virtual void conversion_done(const RunCounts& counts) = 0;
  // A yes/no question with a warning; true means yes.
  virtual bool ask(std::string_view title, std::string_view question) = 0;
  // One more file of the run is done; `so_far` counts every file done up to
  // here. For a reporter that must be able to tell the counts at any moment
  // (an interrupted run); called before that file's progress.
  virtual void file_finished(const RunCounts& so_far) { (void)so_far; }
  // How that file ended; called just before file_finished.
  virtual void file_outcome(const FileOutcome& outcome) { (void)outcome; }
  // A run converting several files at once gives each file's calls (from
  // its first log line to its file_finished and progress) between these
  // two, whole and in queue order; a reporter that can be cut short (an
  // interrupt) keeps them together, so that no file is told half.
  virtual void begin_group() {}
  virtual void end_group() {}
  // The full description of a caught failure, for whoever investigates it.
  // Standard error unless a reporter has a better place.
  virtual void diagnostic(std::string_view description);
};

}  // namespace tolvane::engine
