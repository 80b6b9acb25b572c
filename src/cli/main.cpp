// tolvane-convert: the command-line converter. It queues the given files and
// folders exactly as the window does and runs the same batch, printing the
// same log.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/report.hpp"
#include "cli/terminal_reporter.hpp"
#include "converters/pdf/model_json.hpp"
#include "converters/pdf/pdf_markdown.hpp"
#include "engine/engine.hpp"
#include "engine/failure.hpp"
#include "engine/names.hpp"
#include "engine/platform.hpp"
#include "engine/queue.hpp"
#include "engine/run.hpp"
#include "engine/session.hpp"
#include "platform/files.hpp"
#include "platform/system.hpp"
#include "text/files.hpp"
#include "text/names.hpp"
#include "text/unicode.hpp"

namespace {

constexpr int kOk = 0;
constexpr int kSomeFailed = 1;
constexpr int kNotRun = 2;

// The PDF converter's own view of one file: its page model as JSON, the
// tool to reach for when a PDF converts badly, or its Markdown.
int print_pdf(const char* option, const char* file) {
  try {
    if (std::strcmp(option, "--pdf-model") == 0)
      tolvane::converters::pdf::write_model_json(file, std::cout);
    else
      std::cout << tolvane::converters::pdf_to_markdown(file) << '\n';
    return kOk;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return kSomeFailed;
  }
}

constexpr int kInterrupted = 130;

// The reporter of the run going on, for the interrupt to close its log.
std::mutex interrupt_mutex;
tolvane::cli::TerminalReporter* interrupt_reporter = nullptr;

// The run's reporter, known to the interrupt while it exists.
struct ReporterForInterrupts {
  explicit ReporterForInterrupts(tolvane::cli::TerminalReporter& reporter) {
    const std::lock_guard lock(interrupt_mutex);
    interrupt_reporter = &reporter;
  }
  ~ReporterForInterrupts() {
    const std::lock_guard lock(interrupt_mutex);
    interrupt_reporter = nullptr;
  }
};

// What an interrupt does, on the thread that waits for it: whatever the
// run is doing, it ends here; the log takes no more of it. LibreOffice runs in a process group of its
// own (an interrupt from the terminal does not reach it) and goes first,
// so that nothing writes into the private folders once they are removed;
// then the temporary files and private folders go, the log says how far
// the run got, and the program ends.
[[noreturn]] void end_interrupted() {
  const std::lock_guard lock(interrupt_mutex);  // held until the end
  if (interrupt_reporter != nullptr) interrupt_reporter->freeze();
  tolvane::engine::abort_now();
  if (interrupt_reporter != nullptr) interrupt_reporter->say_interrupted();
  std::fflush(nullptr);
  std::_Exit(kInterrupted);
}

// "what: reason", the reason in Spanish as the run's log words it.
std::string failure_text(const std::error_code& code, const std::string& what) {
  return tolvane::engine::failure_message(std::make_exception_ptr(std::system_error(code, what)));
}

// The cores this program may run on (fewer than the machine's when it is
// confined to some), at most as many files as -j takes.
std::size_t cores() {
  std::size_t n = tolvane::platform::usable_cores();
  if (n == 0) n = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(n, 1, tolvane::cli::kMaxJobs);
}

int fail_usage(const std::string& error) {
  std::fprintf(stderr, "tolvane-convert: %s\nPrueba «tolvane-convert --help».\n", error.c_str());
  return kNotRun;
}

// Says on standard error, by name, every path argument that names nothing
// or cannot be looked into (a folder that cannot be listed); the rest is
// converted. Returns how many there were.
std::size_t report_bad_paths(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  std::size_t bad = 0;
  for (const std::string& given : paths) {
    const fs::path path = tolvane::engine::path_from_text(given);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    std::string problem;
    if (ec == std::errc::no_such_file_or_directory || (!ec && !fs::exists(status)) || given.empty())
      problem = "«" + given + "» no existe";
    else if (ec)
      problem = failure_text(ec, "no se puede leer «" + given + "»");
    else if (const int error = fs::is_directory(status) ? tolvane::platform::folder_access(path, false) : 0)
      problem = failure_text(std::error_code(error, std::generic_category()),
                             "no se puede leer la carpeta «" + given + "»");
    if (problem.empty()) continue;
    ++bad;
    std::fprintf(stderr, "tolvane-convert: %s\n", problem.c_str());
  }
  return bad;
}

// The output folder, made when missing, must take new files before any
// file is converted: otherwise every file would fail the same way after
// its conversion. Returns the problem, or nothing.
std::optional<std::string> output_folder_problem(const std::string& folder) {
  const std::string what = "no se puede escribir en la carpeta de salida «" + folder + "»";
  const auto path = tolvane::engine::path_from_text(folder);
  try {
    tolvane::text::make_dirs(path);
  } catch (const std::filesystem::filesystem_error& e) {
    return failure_text(e.code(), what);
  } catch (const std::system_error& e) {
    return failure_text(e.code(), what);
  }
  if (const int error = tolvane::platform::folder_access(path, true); error != 0)
    return failure_text(std::error_code(error, std::generic_category()), what);
  return std::nullopt;
}

// --list: the queue that a run of the same paths would convert, in its
// order, one "KEY<tab>PATH" line per file, and nothing converted. A name
// with a tab or a line break would not survive that format: it is named on
// standard error instead, and the exit status says the list is incomplete.
int print_list(const tolvane::cli::Options& options) {
  std::size_t bad = report_bad_paths(options.paths);
  std::vector<std::string> queue;
  if (tolvane::engine::add_paths_as_given(queue, options.paths) == 0) {
    std::fputs("tolvane-convert: las rutas dadas no añaden ningún archivo que convertir.\n", stderr);
    return kNotRun;
  }
  for (const std::string& file : queue) {
    const std::string key = tolvane::engine::shard_key(file, options.output_dir);
    if ((file + key).find_first_of("\t\n\r") != std::string::npos) {
      std::fprintf(stderr, "tolvane-convert: «%s» no cabe en una lista de una ruta por línea\n",
                   tolvane::text::escape_controls(file).c_str());
      ++bad;
      continue;
    }
    std::fputs((key + '\t' + file + '\n').c_str(), stdout);
  }
  return bad > 0 ? kSomeFailed : kOk;
}

// --files-from: the paths of a list, one per line, each exactly as written
// (a long shard of --list output is one run, whatever the limits on a
// command line). Returns the problem, or nothing.
std::optional<std::string> read_paths_from(const std::string& list, std::vector<std::string>& paths) {
  std::string text;
  if (list == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) return "no se puede leer la lista de rutas de la entrada estándar";
  } else {
    try {
      text = tolvane::text::read_file(tolvane::engine::path_from_text(list));
    } catch (const std::system_error& e) {
      return failure_text(e.code(), "no se puede leer la lista de rutas «" + list + "»");
    }
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return std::nullopt;
}

int run(int argc, char** argv) {
  namespace e = tolvane::engine;
  std::string error;
  auto options = tolvane::cli::parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) return fail_usage(error);
  if (options->help) {
    std::fputs(tolvane::cli::usage().c_str(), stdout);
    return kOk;
  }
  if (options->version) {
    std::fputs("tolvane-convert " TOLVANE_VERSION "\n", stdout);
    return kOk;
  }
  if (!options->files_from.empty())
    if (auto problem = read_paths_from(options->files_from, options->paths)) {
      std::fprintf(stderr, "tolvane-convert: %s\n", problem->c_str());
      return kNotRun;
    }
  if (options->paths.empty()) return fail_usage("la lista «" + options->files_from + "» no nombra ninguna ruta");

  if (options->list) return print_list(*options);

  if (!options->output_dir.empty())
    if (auto problem = output_folder_problem(options->output_dir)) {
      std::fprintf(stderr, "tolvane-convert: %s\n", problem->c_str());
      return kNotRun;
    }

  // Before anything is logged: with "-" the log moves to standard error.
  tolvane::cli::ReportFile report;
  if (!options->report.empty())
    if (auto problem = report.open(options->report)) {
      std::fprintf(stderr, "tolvane-convert: %s\n", problem->c_str());
      return kNotRun;
    }

  tolvane::cli::TerminalReporter reporter(options->assume_yes);
  if (report.is_open()) reporter.set_report(&report);
  const ReporterForInterrupts for_interrupts(reporter);
  e::Session session;
  if (auto failure = session.load(reporter)) {
    e::report_engine_loaded(reporter, failure);
    return kSomeFailed;
  }

  session.set_output_folder(options->output_dir, reporter);

  const std::size_t bad_paths = report_bad_paths(options->paths);
  // A report written into a folder being converted is not one of its
  // documents.
  if (session.add_paths(options->paths, e::Session::Paths::kAsGiven, reporter,
                        [&](const std::string& f) { return report.is(e::path_from_text(f)); }) == 0) {
    std::fputs("tolvane-convert: las rutas dadas no añaden ningún archivo que convertir.\n", stderr);
    return kNotRun;
  }

  if (!session.check_open_files(reporter)) {
    std::fflush(stdout);
    return kNotRun;
  }

  const std::size_t jobs = options->jobs > 0 ? options->jobs : cores();
  const auto counts = session.start_run().convert(reporter, jobs);
  reporter.set_report(nullptr);
  if (report.failure()) {
    std::fflush(stdout);
    std::fprintf(stderr, "tolvane-convert: %s; el informe está incompleto\n", report.failure()->c_str());
    return kSomeFailed;
  }
  return counts.failed > 0 || bad_paths > 0 ? kSomeFailed : kOk;
}

}  // namespace

int main(int argc, char** argv) {
  // The log goes out line by line as it happens, whatever standard output
  // is: a pipe read as the run goes, or a file that an interrupted run must
  // not leave empty.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Each file's failures are caught by the run; this catches what escapes
  // everything else, so the program never ends without a word.
  tolvane::platform::keep_freed_memory();
  // Before any other thread exists, so that none of them takes an interrupt.
  tolvane::platform::take_interrupts(end_interrupted);
  if (argc == 3 && (std::strcmp(argv[1], "--pdf-model") == 0 ||
                    std::strcmp(argv[1], "--pdf-markdown") == 0))
    return print_pdf(argv[1], argv[2]);
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "tolvane-convert: error inesperado: %s\n", e.what());
  } catch (...) {
    std::fflush(stdout);
    std::fputs("tolvane-convert: error inesperado\n", stderr);
  }
  return kSomeFailed;
}
