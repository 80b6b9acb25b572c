/*
 * Keeps a queue of files and lets one run at a time convert it. Adding and removing entries,
 * setting the output folder and checking for files open in Office all change the session.
 * start_run then takes the running flag and copies the queue and the blocked set into a Run, whose
 * convert hands them to convert_all. The flag is freed when the run ends, fails or is destroyed,
 * and abort_now cleans up for an immediate exit.
 */
#include "engine/session.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/open_documents.hpp"
#include "engine/queue.hpp"
#include "general/services/libreoffice.hpp"
#include "general/services/stop.hpp"
#include "io/disk.hpp"

namespace tolvane::engine {

std::size_t Session::add_paths(const std::vector<std::string>& paths, Paths syntax, Reporter& reporter,
                               const std::function<bool(const std::string&)>& leave_out) {
  const std::size_t before = queue_.size();
  LeftOut left_out;
  std::size_t added = syntax == Paths::kAsGiven ? add_paths_as_given(queue_, paths, platform_, &left_out)
                                                : engine::add_paths(queue_, paths, platform_, &left_out);
  if (leave_out) {
    // Only the entries just added: the rest were weighed when they came.
    const auto first = queue_.begin() + static_cast<std::ptrdiff_t>(before);
    const auto kept = std::remove_if(first, queue_.end(), leave_out);
    // Counted before the erase, while the rejected tail is still there: with 3 entries added and 1
    // rejected, queue_.end() - kept is 1 and added becomes 2.
    added -= static_cast<std::size_t>(queue_.end() - kept);
    queue_.erase(kept, queue_.end());
  }
  if (added > 0) reporter.log(added_line(added));
  // What the folders held besides is said with the count, or alone when
  // they held nothing to add; a folder dropped again adds nothing and says
  // nothing.
  if (added > 0 || !left_out.any_document)
    for (const std::string& line : left_out_lines(left_out)) reporter.log(line);
  return added;
}

void Session::remove(std::size_t index) {
  queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Session::set_output_folder(std::string folder, Reporter& reporter) {
  // Worked out before the next line moves the folder's text away.
  const auto warning = output_folder_warning(folder);
  output_.set(std::move(folder));
  if (warning) reporter.log(*warning);
}

bool Session::check_open_files(Reporter& reporter) {
  auto check = confirmar_archivos_abiertos(queue_, reporter);
  // Stored whatever the answer, and copied by start_run, so a check made later does not reach a
  // run already started.
  bloqueados_ = std::move(check.bloqueados);
  return check.proceed;
}

Session::Run Session::start_run() {
  if (!ready()) throw std::logic_error("a run was started before the engine was ready");
  bool idle = false;
  // Taken before clear_stop, so that a refused second start cannot wipe out a stop meant for the
  // run in progress.
  if (!running_.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) throw RunGoing();
  general::clear_stop();
  return Run(*this);
}

void Session::stop() noexcept {
  if (running()) general::request_stop();
}

Session::Run::Run(Session& session)
    : session_(&session), files_(session.queue_), bloqueados_(session.bloqueados_) {}

// The source is left with a null session, so its destructor does not free the flag that the new
// Run now holds.
Session::Run::Run(Run&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)),
      files_(std::move(other.files_)),
      bloqueados_(std::move(other.bloqueados_)) {}

Session::Run::~Run() { release(); }

void Session::Run::release() noexcept {
  if (session_ != nullptr) session_->running_.store(false, std::memory_order_release);
  session_ = nullptr;
}

namespace {

// The run's reporter, with the session freed just before the run reports
// its end.
class ReleasingReporter final : public Reporter {
 public:
  ReleasingReporter(Reporter& to, std::function<void()> release)
      : to_(to), release_(std::move(release)) {}
  void log(std::string_view line) override { to_.log(line); }
  void set_status(std::string_view text) override { to_.set_status(text); }
  void set_progress(std::size_t value, std::size_t maximum) override { to_.set_progress(value, maximum); }
  void conversion_done(const RunCounts& counts) override {
    // Released first, so that a receiver may start the next run from within conversion_done
    // without getting RunGoing.
    release_();
    to_.conversion_done(counts);
  }
  bool ask(std::string_view title, std::string_view question) override { return to_.ask(title, question); }
  void file_finished(const RunCounts& so_far) override { to_.file_finished(so_far); }
  void file_outcome(const FileOutcome& outcome) override { to_.file_outcome(outcome); }
  void begin_group() override { to_.begin_group(); }
  void end_group() override { to_.end_group(); }
  void diagnostic(std::string_view description) override { to_.diagnostic(description); }

 private:
  Reporter& to_;
  std::function<void()> release_;
};

}  // namespace

RunCounts Session::Run::convert(Reporter& reporter, std::size_t jobs, const UpToDate& up_to_date) {
  if (session_ == nullptr) throw std::logic_error("a run converts once");
  Session& s = *session_;
  ReleasingReporter releasing(reporter, [this] { release(); });
  try {
    return convert_all(s.host_.engine(), files_, s.output_, bloqueados_, releasing, s.platform_, jobs, up_to_date);
  } catch (...) {
    // A failure may come before conversion_done was reached; if it was reached, this second
    // release does nothing.
    release();
    throw;
  }
}

void abort_now() noexcept {
  // Forbidden first, so that no temporary file can appear after the removal below has passed.
  io::forbid_new_temporaries();
  general::kill_office_processes();
  general::wait_office_processes_gone(std::chrono::seconds(2));
  io::remove_temporaries();
}

}  // namespace tolvane::engine
