// The run as the command line shows it: the log on standard output, one
// line each; a progress bar on standard error when that is a terminal; the
// Office question asked on the terminal, or refused without one.
#pragma once

#include <cstdio>
#include <string>

#include "engine/reporter.hpp"

namespace tolvane::cli {

class TerminalReporter : public engine::Reporter {
 public:
  // assume_yes: the user consented beforehand (-y).
  explicit TerminalReporter(bool assume_yes);

  void log(std::string_view line) override;
  void set_status(std::string_view text) override;
  void set_progress(std::size_t value, std::size_t maximum) override;
  void conversion_done(const engine::RunCounts& counts) override;
  bool ask(std::string_view title, std::string_view question) override;
  void diagnostic(std::string_view description) override;

 private:
  void clear_bar();
  void draw_bar();

  bool assume_yes_;
  bool bar_enabled_;       // standard error is a terminal
  bool run_going_ = false;  // from the first progress of the run to its end
  bool bar_shown_ = false;
  std::string status_;
  std::size_t value_ = 0;
  std::size_t maximum_ = 1;
};

}  // namespace tolvane::cli
