// A session of the program: the engine it loads, the queue of files, the
// output folder, the check for documents open in Office and the run. The
// command line and the window hold one each and only present it: the
// sequence (load, queue, output folder, Office check, run) is written here
// once.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "engine/host_rules.hpp"
#include "engine/reporter.hpp"
#include "engine/run.hpp"

namespace tolvane::engine {

// What the session says when a run is asked for while one is going.
inline constexpr std::string_view kRunGoing = "Ya hay una conversión en curso.";

// A second run asked for while one is going.
class RunGoing : public std::runtime_error {
 public:
  RunGoing() : std::runtime_error(std::string(kRunGoing)) {}
};

class Session {
 public:
  explicit Session(Platform platform = Platform::host()) : platform_(platform) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Loads the engine once (EngineHost::load). Any thread; the window loads
  // on a background thread while the queue fills.
  std::optional<std::string> load(Reporter& reporter,
                                  const std::function<Engine()>& loader = load_engine) {
    return host_.load(reporter, loader);
  }
  // engine_ready.
  bool ready() const noexcept { return host_.ready(); }

  // How paths reach the queue: dropped and chosen paths may come wrapped in
  // list syntax ("{…}"); typed ones are exactly what they say.
  enum class Paths { kListSyntax, kAsGiven };

  // Appends what the paths add to the queue (queue.hpp), leaves out the
  // entries `leave_out` names (a report written into a folder being
  // converted), logs how many files were added when there were any, and
  // returns that count.
  std::size_t add_paths(const std::vector<std::string>& paths, Paths syntax, Reporter& reporter,
                        const std::function<bool(const std::string&)>& leave_out = {});
  const std::vector<std::string>& queue() const noexcept { return queue_; }
  // Drops the queue entry at `index` (in range).
  void remove(std::size_t index);
  void clear() noexcept { queue_.clear(); }

  // The output folder (empty: beside each source), with its warning logged
  // when the folder looks like a document. A run going on takes the new
  // folder from its next file.
  void set_output_folder(std::string folder, Reporter& reporter);
  std::string output_folder() const { return output_.get(); }

  // The Office check of the whole queue before a run: logs and asks once
  // (confirmar_archivos_abiertos). True when the run may go ahead; the open
  // entries found are kept for the run's warnings.
  bool check_open_files(Reporter& reporter);
  const std::set<std::string>& bloqueados() const noexcept { return bloqueados_; }

  // One run of the queue as it stands when the run is claimed, with the
  // open entries of the last check. While it exists the session refuses
  // another; it may convert on another thread than the one that claimed
  // it, and must not outlive the session.
  class Run {
   public:
    Run(Run&& other) noexcept;
    Run& operator=(Run&&) = delete;
    ~Run();
    // convert_all with the session's engine, output folder and platform.
    // The session takes another run from the moment this one reports its
    // end (conversion_done) or fails, so that a front end that answers the
    // end by offering a new run is never refused.
    // `up_to_date` as convert_all takes it.
    RunCounts convert(Reporter& reporter, std::size_t jobs = 1, const UpToDate& up_to_date = {});

   private:
    friend class Session;
    explicit Run(Session& session);
    void release() noexcept;
    Session* session_;
    std::vector<std::string> files_;
    std::set<std::string> bloqueados_;
  };

  // Claims the run. Throws RunGoing while another run exists, and
  // std::logic_error before the engine is ready.
  Run start_run();
  bool running() const noexcept { return running_.load(std::memory_order_acquire); }
  // Stops the run going on, from any thread: the file being converted
  // finishes, unless it waits on LibreOffice or text recognition, which
  // give up at once and leave nothing of it written; no file starts after
  // it. The run then reports its end as always, with the files left
  // counted. Nothing happens when no run is going.
  void stop() noexcept;

 private:
  Platform platform_;
  EngineHost host_;
  std::vector<std::string> queue_;
  OutputFolder output_;
  std::set<std::string> bloqueados_;
  std::atomic<bool> running_{false};
};

// For a program that must end at once (an interrupt, a window closed with a
// run going): no new temporary file is made from here on, every LibreOffice
// the run started is killed with what it started and given a moment to be
// gone, so that nothing writes into the private folders once they are
// removed, and then the temporary files and private folders go.
void abort_now() noexcept;

}  // namespace tolvane::engine
