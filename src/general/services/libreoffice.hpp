// LibreOffice as a converter of old binary Office files (.doc, .ppt) into
// their Open XML forms, which we then read ourselves. It runs headless, as
// a separate process started from an argument vector (never through a
// shell), with a user profile and an output folder of its own, under a time
// limit; nothing of it (process, profile, files) outlives one conversion.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "general/readers/readers.hpp"
#include "io/disk.hpp"

namespace tolvane::general {

// Where LibreOffice may be installed: the folders of a PATH-like list
// (":"-separated; empty entries are ignored, never read as the current
// folder) searched for "soffice" and "libreoffice", then a list of program
// paths tried as they are.
struct OfficeLookup {
  std::string path;
  std::vector<std::filesystem::path> places;

  // The process's PATH and the places where installers usually put it.
  static OfficeLookup from_environment();
};

// The LibreOffice program to run, or nullopt when it is not installed.
std::optional<std::filesystem::path> find_office(const OfficeLookup& lookup);

// How a conversion runs: which LibreOffice, and how long it may take before
// it is killed.
struct OfficeSetup {
  OfficeLookup lookup = OfficeLookup::from_environment();
  std::chrono::milliseconds limit = std::chrono::seconds(120);
};

// The Spanish message for a file that needs LibreOffice when it is not
// installed: which component to install and how. `extension` is the
// file's (".doc"), `component` the Debian package that reads it.
std::string office_missing_message(std::string_view extension, std::string_view component);

// Whether LibreOffice runs in its sandbox here: bubblewrap is installed and
// can make one (tried once per run, with a program that does nothing). The
// sandbox shows LibreOffice nothing but its private folder and the system's
// program folders, and no network, so that nothing a document names
// outside itself (a picture on this machine, a style sheet on a server) is
// read or fetched.
bool office_sandboxed();

// The line for the run's log when LibreOffice cannot run in its sandbox
// here, the first time it is asked for (it tries bubblewrap then); nothing
// afterwards, nor where the sandbox works.
std::optional<std::string> office_sandbox_notice();

// Starts LibreOffice with a fresh private profile, as a conversion does,
// and lets it quit as soon as it is ready: the fixed cost that every
// conversion pays (for the benchmarks). Throws like a conversion.
void office_start_only(const std::filesystem::path& office, std::chrono::milliseconds limit);

// One conversion by LibreOffice, with the private folder that holds its
// profile, its copy of the source and its output. The folder (and whatever
// the caller puts in scratch()) is removed when the object goes; the
// process never outlives the constructor: it is waited for, and killed
// with everything it started when it passes the limit.
class OfficeConversion {
 public:
  // Converts `source` to `format` ("docx", "pptx"). Throws
  // std::runtime_error with a Spanish message when LibreOffice fails,
  // crashes, passes the limit or writes nothing.
  OfficeConversion(const std::filesystem::path& office, const std::filesystem::path& source,
                   std::string_view format, std::chrono::milliseconds limit);

  // Takes over a file LibreOffice has already converted (moved into the
  // private folder), as a batch hands it on.
  OfficeConversion(const std::filesystem::path& converted, std::string_view format);

  // The converted file.
  const std::filesystem::path& output() const { return output_; }
  // An empty folder inside the private one, for the caller's own files.
  std::filesystem::path scratch() const { return folder_.path / "propio"; }

  // The private folder, made on construction and removed with all it holds
  // on destruction; a member, so that a constructor that throws removes it
  // too. LibreOffice's own temporary files go to its "tmp" folder.
  struct Folder {
    Folder() : own("office"), path(own.path()) {}
    io::PrivateFolder own;
    std::filesystem::path path;
  };

 private:
  Folder folder_;
  std::filesystem::path output_;
};

// The format LibreOffice turns a file of this extension (lower case, with
// the dot) into for our readers: "docx" for ".doc", "pptx" for ".ppt";
// empty for any other.
std::string_view office_target_format(std::string_view extension);

// For a program that must end at once (a closed window with a run going, an
// interrupt): kills every LibreOffice process started here that is still
// running, with what it started. Safe in a signal handler.
void kill_office_processes() noexcept;
// Waits, at most `limit`, until every LibreOffice process killed above has
// been reaped by the thread that started it, so that nothing writes into a
// private folder once it is removed. False when some are still there.
bool wait_office_processes_gone(std::chrono::milliseconds limit) noexcept;

// The LibreOffice work of a whole run, done ahead of the readers by as few
// LibreOffice processes as the files allow: starting LibreOffice costs
// several times what converting one small file does. A thread of its own
// gives LibreOffice the run's .doc and .ppt files in queue order, a group
// of one format (at most `per_process` files) per process; the readers
// take each result as they reach its file. A process that crashes is
// replaced for the files it had not reached; one that makes no progress for
// `limit` is killed, its file fails with the time-limit message and the
// rest go to a new process. A file the batch could not convert is left to
// the reader's own conversion, whose failure says why. Destroying the
// batch stops its process and removes every file it made.
class OfficeBatch {
 public:
  OfficeBatch(std::filesystem::path office, const std::vector<std::filesystem::path>& sources,
              std::chrono::milliseconds limit, std::size_t per_process = 50);
  OfficeBatch(const OfficeBatch&) = delete;
  OfficeBatch& operator=(const OfficeBatch&) = delete;
  ~OfficeBatch();

  // Waits until the batch is done with `source` (one of the files given,
  // not taken before) and hands on its conversion. nullptr when the batch
  // holds no such file or could not convert it: the caller converts it
  // alone. Throws the time-limit message for a file LibreOffice hung on.
  std::unique_ptr<OfficeConversion> take(const std::filesystem::path& source);

  // How many LibreOffice processes the batch has started so far.
  int processes_started() const;

 private:
  enum class State { waiting, converted, alone, hung, taken };
  struct Item;
  void work();
  void convert_group(const std::vector<std::size_t>& group);
  void remove_inputs(const std::vector<std::size_t>& group);
  void settle(std::size_t i, State state, std::string message = {});

  std::filesystem::path office_;
  std::chrono::milliseconds limit_;
  std::size_t per_process_;
  OfficeConversion::Folder folder_;
  std::vector<Item> items_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool finished_ = false;
  int processes_ = 0;
  std::thread worker_;
};

// The .doc and .ppt readers with the LibreOffice to use; read_doc and
// read_ppt call these with the default setup.
std::string read_doc_with(const std::filesystem::path& path, const ReadOptions& options,
                          const OfficeSetup& setup);
std::string read_ppt_with(const std::filesystem::path& path, const ReadOptions& options,
                          const OfficeSetup& setup);
// The .xls reader, which asks LibreOffice only for workbooks that FreeXL
// cannot read.
std::string read_xls_with(const std::filesystem::path& path, const ReadOptions& options,
                          const OfficeSetup& setup);

}  // namespace tolvane::general
