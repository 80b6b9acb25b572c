// The run as the command line shows it: the log on standard output, one
// line each; a progress bar on standard error when that is a terminal; the
// Office question asked on the terminal, or refused without one.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "cli/report.hpp"
#include "engine/reporter.hpp"

namespace tolvane::cli {

class TerminalReporter : public engine::Reporter {
 public:
  // assume_yes: the user consented beforehand (-y). quiet (-q): no log and
  // no bar; each failed file is one line on standard error instead.
  explicit TerminalReporter(bool assume_yes, bool quiet = false);

  void log(std::string_view line) override;
  void set_status(std::string_view text) override;
  void set_progress(std::size_t value, std::size_t maximum) override;
  void conversion_done(const engine::RunCounts& counts) override;
  bool ask(std::string_view title, std::string_view question) override;
  void diagnostic(std::string_view description) override;
  void file_finished(const engine::RunCounts& so_far) override;
  void file_outcome(const engine::FileOutcome& outcome) override;
  void begin_group() override { group_.lock(); }
  void end_group() override { group_.unlock(); }

  // Where each file's outcome is also written (--report); none by default.
  // Written under the same lock as the log, so an interrupt stops both.
  void set_report(ReportFile* report) { report_ = report; }
  // The source `path` is named `shown` in the report and in -q's lines
  // (standard input's private copy is "-" to the user).
  void show_source_as(std::string path, std::string shown) {
    hidden_source_ = std::move(path);
    shown_source_ = std::move(shown);
  }
  // The .md written at `path` (--stdout's private copy) goes on to standard
  // output: the log says so, and the report's output is "-".
  void show_output_as_standard_output(std::string path) { hidden_output_ = std::move(path); }

  // From another thread, when the program is interrupted: first freeze,
  // which waits for a line being written and then keeps the run from
  // reporting anything more (the reporter stays locked for good; a file's
  // group of lines being written is finished first); then, once
  // what the run made is removed, say_interrupted: the bar goes and the
  // log's last line says the run was interrupted, with the counts so far and
  // the files not done (nothing when no run had started).
  void freeze();
  void say_interrupted();

 private:
  void clear_bar();
  void draw_bar();

  // The run's thread and an interrupt's both write; never at once.
  std::mutex mutex_;
  // Held while one file's lines of a parallel run are written: an
  // interrupt waits for the file's last line.
  std::mutex group_;
  bool assume_yes_;
  bool quiet_;
  bool bar_enabled_;       // standard error is a terminal
  bool run_going_ = false;  // from the first progress of the run to its end
  bool bar_shown_ = false;
  std::string status_;
  std::size_t value_ = 0;
  std::size_t maximum_ = 1;
  engine::RunCounts counts_;
  ReportFile* report_ = nullptr;
  std::string hidden_source_;
  std::string shown_source_;
  std::string hidden_output_;
};

}  // namespace tolvane::cli
