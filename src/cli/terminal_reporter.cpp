/*
 * Shares the terminal between lines of text and a progress bar that is wiped before a line and
 * drawn again after it. The bar lives from the first set_progress to conversion_done, and outside
 * that span draw_bar does nothing. The run's calls take the mutex around the shared state, while
 * the private bar helpers rely on their caller holding it. An interrupt calls freeze first, which
 * keeps both locks, and then say_interrupted, which reads the last counts.
 */
#include "cli/terminal_reporter.hpp"

#include <algorithm>
#include <iostream>

#include "engine/run.hpp"
#include "platform/system.hpp"
#include "text/unicode.hpp"

namespace tolvane::cli {

namespace {

constexpr std::size_t kBarCells = 24;

using platform::terminal_width;

// The first `n` code points of a valid UTF-8 text.
std::string_view first_code_points(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size() && n-- > 0) text::next_cp(s, i);
  return s.substr(0, i);
}

void put(std::FILE* f, std::string_view s) { std::fwrite(s.data(), 1, s.size(), f); }

}  // namespace

TerminalReporter::TerminalReporter(bool assume_yes, bool quiet)
    : assume_yes_(assume_yes), quiet_(quiet), bar_enabled_(!quiet && platform::errors_to_terminal()) {}

void TerminalReporter::log(std::string_view line) {
  if (quiet_) return;
  const std::lock_guard lock(mutex_);
  clear_bar();
  // The path is escaped here to match its form in the log line. The test for an empty path must
  // stay: without one, the suffix would be a bare "en: ".
  const std::string saved_at = "en: " + text::escape_controls(hidden_output_);
  if (!hidden_output_.empty() && line.ends_with(saved_at)) {
    put(stdout, line.substr(0, line.size() - saved_at.size()));
    put(stdout, "en la salida estándar");
  } else {
    put(stdout, line);
  }
  std::fputc('\n', stdout);
  if (bar_enabled_) {
    std::fflush(stdout);  // the log line must land before the bar is drawn under it
    draw_bar();
  }
}

void TerminalReporter::set_status(std::string_view text) {
  const std::lock_guard lock(mutex_);
  status_ = text;
  draw_bar();
}

void TerminalReporter::set_progress(std::size_t value, std::size_t maximum) {
  const std::lock_guard lock(mutex_);
  value_ = value;
  // At least 1, because draw_bar divides by it.
  maximum_ = std::max<std::size_t>(1, maximum);
  run_going_ = true;
  draw_bar();
}

void TerminalReporter::conversion_done(const engine::RunCounts&) {
  const std::lock_guard lock(mutex_);
  clear_bar();
  run_going_ = false;
  std::fflush(stdout);
}

bool TerminalReporter::ask(std::string_view title, std::string_view question) {
  if (assume_yes_) return true;  // consent given beforehand; the log already names the files
  {
    // Not held while the user thinks: an interrupt must get through.
    const std::lock_guard lock(mutex_);
    clear_bar();
    // Pushes out buffered log lines so that they appear before the question, which goes to another
    // stream.
    std::fflush(stdout);
    put(stderr, "\n" + std::string(title) + "\n\n" + std::string(question) + "\n");
    if (isatty(STDIN_FILENO) != 1) {
      put(stderr,
          "\nNo hay una terminal para responder: no se convierte nada. Usa -y para convertir de "
          "todos modos.\n");
      return false;
    }
    put(stderr, "[s/N] ");
    std::fflush(stderr);
  }
  std::string answer;
  // End of input counts as a no, as does an empty answer.
  if (!std::getline(std::cin, answer)) return false;
  const std::string a = text::to_lower(text::trim(answer));
  return a == "s" || a == "si" || a == "sí" || a == "y" || a == "yes";
}

void TerminalReporter::diagnostic(std::string_view description) {
  if (quiet_) return;  // the failed file's own line says why
  const std::lock_guard lock(mutex_);
  clear_bar();
  std::fflush(stdout);
  put(stderr, description);
  std::fputc('\n', stderr);
  draw_bar();
}

void TerminalReporter::file_outcome(const engine::FileOutcome& as_run) {
  const std::lock_guard lock(mutex_);
  // The names are swapped in a copy, so the report and the line for -q agree.
  engine::FileOutcome outcome = as_run;
  if (!hidden_source_.empty() && outcome.source == hidden_source_) outcome.source = shown_source_;
  if (!hidden_output_.empty() && outcome.output == hidden_output_) outcome.output = "-";
  if (report_ != nullptr) report_->write(outcome);
  if (quiet_ && outcome.kind == engine::FileOutcome::Kind::failed && !outcome.stopped) {
    std::fflush(stdout);
    put(stderr, "tolvane-convert: " + text::escape_controls(outcome.source) + ": " + outcome.error + "\n");
  }
}

void TerminalReporter::file_finished(const engine::RunCounts& so_far) {
  const std::lock_guard lock(mutex_);
  counts_ = so_far;
}

void TerminalReporter::freeze() {  // for good: the program ends with both held
  // The group lock comes first, the order a thread writing a group follows. Taken the other way
  // round, this would hold the mutex that the group's next line needs while waiting for that group
  // to end: a deadlock.
  group_.lock();
  mutex_.lock();
}

// Takes no lock: after freeze the mutex is already held, and a std::mutex cannot be locked twice
// by one thread.
void TerminalReporter::say_interrupted() {
  clear_bar();
  if (run_going_ && !quiet_) {
    const std::size_t done = counts_.ok + counts_.vacios + counts_.failed + counts_.skipped;
    // Guards the unsigned subtraction from wrapping; with a maximum of 10 and 6 files done, 4 are
    // left.
    const std::size_t left = maximum_ > done ? maximum_ - done : 0;
    const std::string line = "\nConversión interrumpida. " + engine::summary_line(counts_) +
                             "  |  Sin procesar: " + std::to_string(left) + "\n";
    put(stdout, line);
  }
  std::fflush(stdout);
  std::fflush(stderr);
}

void TerminalReporter::clear_bar() {
  // With no bar on show nothing is written, which keeps escape codes out of a redirected standard
  // error.
  if (!bar_shown_) return;
  put(stderr, "\r\033[K");
  bar_shown_ = false;
}

void TerminalReporter::draw_bar() {
  if (!bar_enabled_ || !run_going_) return;
  // Integer division rounds down: 5 of 8 fills 15 of the 24 cells and reads 62%.
  const std::size_t filled = std::min(kBarCells, value_ * kBarCells / maximum_);
  std::string line = "\r\033[K[";
  for (std::size_t i = 0; i < kBarCells; ++i) line += i < filled ? "█" : "░";
  line += "] ";
  line += std::to_string(value_ * 100 / maximum_) + "% ";
  // The columns before the status: the cells, two brackets, and five for the spaces and a
  // two-digit percentage. One more stays free, which "100%" takes up. A terminal of 80 columns
  // leaves 48 code points; a line that wrapped could not be wiped by a carriage return.
  const std::size_t used = kBarCells + 2 + 5;
  const std::size_t width = terminal_width();
  if (width > used + 1) line += first_code_points(status_, width - used - 1);
  put(stderr, line);
  std::fflush(stderr);
  bar_shown_ = true;
}

}  // namespace tolvane::cli
