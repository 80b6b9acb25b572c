// tolvane-convert: the command-line converter. It queues the given files and
// folders exactly as the window does and runs the same batch, printing the
// same log.
#include <algorithm>
#include <cerrno>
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
#include <unordered_map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/report.hpp"
#include "cli/standard_input.hpp"
#include "cli/terminal_reporter.hpp"
#include "converters/pdf/model_json.hpp"
#include "converters/pdf/pdf_markdown.hpp"
#include "engine/engine.hpp"
#include "engine/failure.hpp"
#include "engine/destination_names.hpp"
#include "engine/host_rules.hpp"
#include "engine/queue.hpp"
#include "engine/run.hpp"
#include "engine/session.hpp"
#include "platform/files.hpp"
#include "postprocess/conventions.hpp"
#include "platform/system.hpp"
#include "io/disk.hpp"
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
  } catch (...) {
    std::cerr << "tolvane-convert: " << tolvane::engine::failure_message(std::current_exception()) << '\n';
    return kSomeFailed;
  }
}

constexpr int kInterrupted = 130;
// The reader of standard output went away (`| head`): the status a shell
// gives a program ended by the broken pipe, without its noise.
constexpr int kBrokenPipe = 141;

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
    tolvane::io::make_dirs(path);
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
// order, one "KEY<tab>PATH" record per file, and nothing converted. Records
// end in a line break, or with -0 in a NUL. A name with a tab or a line
// break would not survive one path per line (nor a tab in the key the NUL
// records): it is named on standard error instead, and the exit status says
// the list is incomplete.
int print_list(const tolvane::cli::Options& options) {
  std::size_t bad = report_bad_paths(options.paths);
  std::vector<std::string> queue;
  if (tolvane::engine::add_paths_as_given(queue, options.paths) == 0) {
    std::fputs("tolvane-convert: las rutas dadas no añaden ningún archivo que convertir.\n", stderr);
    return kNotRun;
  }
  for (const std::string& file : queue) {
    const std::string key = tolvane::engine::shard_key(file, options.output_dir);
    const bool fits = options.null ? key.find('\t') == std::string::npos
                                   : (file + key).find_first_of("\t\n\r") == std::string::npos;
    if (!fits) {
      std::fprintf(stderr, "tolvane-convert: «%s» no cabe en una lista de una ruta por %s\n",
                   tolvane::text::escape_controls(file).c_str(), options.null ? "registro" : "línea");
      ++bad;
      continue;
    }
    const std::string record = key + '\t' + file + (options.null ? '\0' : '\n');
    std::fwrite(record.data(), 1, record.size(), stdout);
    std::fflush(stdout);
    if (std::ferror(stdout)) {
      if (errno == EPIPE) return kBrokenPipe;  // the reader has all it wanted
      std::fprintf(stderr, "tolvane-convert: %s\n",
                   failure_text(std::error_code(errno, std::generic_category()),
                                "no se puede escribir la lista").c_str());
      return kSomeFailed;
    }
  }
  return bad > 0 ? kSomeFailed : kOk;
}

// --files-from: the paths of a list, one per line (with -0, ended by NUL,
// as find -print0 writes them), each exactly as written (a long shard of
// --list output is one run, whatever the limits on a command line).
// Returns the problem, or nothing.
std::optional<std::string> read_paths_from(const std::string& list, char separator,
                                           std::vector<std::string>& paths) {
  std::string text;
  if (list == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) return "no se puede leer la lista de rutas de la entrada estándar";
  } else {
    try {
      text = tolvane::io::read_file(tolvane::engine::path_from_text(list));
    } catch (const std::system_error& e) {
      return failure_text(e.code(), "no se puede leer la lista de rutas «" + list + "»");
    }
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return std::nullopt;
}

// --stdout: the one document converted into a private folder, its pictures
// copied to ./assets, where the links in its Markdown lead, and the
// Markdown written to standard output, which nothing else reaches: the log
// goes to standard error. "-" is standard input, kept in a private folder
// of its own for the time of the run.
int convert_to_standard_output(const tolvane::cli::Options& options) {
  namespace e = tolvane::engine;
  namespace fs = std::filesystem;
  namespace p = tolvane::platform;
  namespace t = tolvane::text;
  const std::string& given = options.paths.front();
  const auto say = [](const std::string& problem) {
    std::fprintf(stderr, "tolvane-convert: %s\n", problem.c_str());
  };
  std::optional<tolvane::cli::InputDocument> input;
  std::string source = given;
  if (given == "-") {
    p::File in;
    try {
      if (const int error = p::standard_input(in); error != 0)
        throw std::system_error(error, std::generic_category(), "no se puede leer la entrada estándar");
      input.emplace(in, options.from);
    } catch (...) {
      say(e::failure_message(std::current_exception()));
      return kSomeFailed;
    }
    source = tolvane::io::path_text(input->path());
  } else {
    if (!options.from.empty()) return fail_usage("--from solo vale para la entrada estándar («-»)");
    if (report_bad_paths({given}) > 0) return kNotRun;
    std::error_code ec;
    if (fs::is_directory(e::path_from_text(given), ec))
      return fail_usage("«" + given + "» es una carpeta; a la salida estándar va un solo documento");
  }

  p::File out;
  if (const int error = p::take_standard_output(out); error != 0) {
    say(failure_text(std::error_code(error, std::generic_category()), "no se puede escribir en la salida estándar"));
    return kNotRun;
  }
  tolvane::cli::ReportFile report;
  if (!options.report.empty())
    if (auto problem = report.open(options.report)) {
      say(*problem);
      return kNotRun;
    }
  std::optional<tolvane::io::PrivateFolder> written;
  try {
    written.emplace("salida");
  } catch (...) {
    say(e::failure_message(std::current_exception()));
    return kNotRun;
  }

  tolvane::cli::TerminalReporter reporter(options.assume_yes, options.quiet);
  if (report.is_open()) reporter.set_report(&report);
  if (input) reporter.show_source_as(source, "-");
  const ReporterForInterrupts for_interrupts(reporter);
  e::Session session;
  if (auto failure = session.load(reporter)) {
    e::report_engine_loaded(reporter, failure);
    if (options.quiet) say(*failure);
    return kSomeFailed;
  }
  session.set_output_folder(tolvane::io::path_text(written->path()), reporter);
  const std::string stem(t::stem_of(tolvane::io::path_text(e::path_from_text(source).filename())));
  const fs::path markdown_path = written->path() / e::path_from_text(stem + ".md");
  reporter.show_output_as_standard_output(tolvane::io::path_text(fs::weakly_canonical(markdown_path)));
  if (session.add_paths({source}, e::Session::Paths::kAsGiven, reporter) == 0) {
    say("las rutas dadas no añaden ningún archivo que convertir.");
    return kNotRun;
  }
  if (!session.check_open_files(reporter)) return kNotRun;
  const auto counts = session.start_run().convert(reporter, 1);
  reporter.set_report(nullptr);
  if (counts.ok == 1) {
    try {
      // The pictures first: whoever reads the Markdown finds them there.
      const fs::path pictures = written->path() / tolvane::postprocess::ASSETS_REL;
      if (fs::is_directory(pictures)) {
        const fs::path assets = tolvane::postprocess::ASSETS_REL;
        tolvane::io::make_dirs(assets);
        for (const auto& picture : fs::directory_iterator(pictures))
          tolvane::io::copy_file(picture.path(), assets / picture.path().filename(), assets);
      }
      const std::string markdown = tolvane::io::read_file(markdown_path);
      if (const int error = out.write_all(markdown); error != 0) {
        if (error == EPIPE) return kBrokenPipe;
        throw std::system_error(error, std::generic_category(), "no se pudo escribir en la salida estándar");
      }
    } catch (...) {
      say(e::failure_message(std::current_exception()));
      return kSomeFailed;
    }
  }
  if (report.failure()) {
    say(*report.failure() + "; el informe está incompleto");
    return kSomeFailed;
  }
  return counts.failed > 0 ? kSomeFailed : kOk;
}

// -u: what the last run's report says it wrote, by source: the .md and its
// size. A report that is not there yet names nothing; a line cut short by
// an interrupted run is passed over.
struct Written {
  std::string output;
  std::uintmax_t bytes = 0;
};
std::optional<std::string> read_last_report(const std::string& name,
                                            std::unordered_map<std::string, Written>& written) {
  std::string text;
  try {
    text = tolvane::io::read_file(tolvane::engine::path_from_text(name));
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::no_such_file_or_directory) return std::nullopt;
    return failure_text(e.code(), "no se puede leer el informe anterior «" + name + "»");
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const auto line = nlohmann::json::parse(text.begin() + static_cast<std::ptrdiff_t>(start),
                                            text.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
    start = end + 1;
    if (!line.is_object()) continue;
    const auto source = line.find("source");
    const auto outcome = line.find("outcome");
    const auto output = line.find("output");
    const auto bytes = line.find("bytes");
    if (source == line.end() || outcome == line.end() || output == line.end() || bytes == line.end() ||
        !source->is_string() || !output->is_string() || !bytes->is_number_unsigned() ||
        (*outcome != "converted" && *outcome != "skipped"))
      continue;
    written[source->get<std::string>()] = {output->get<std::string>(), bytes->get<std::uintmax_t>()};
  }
  return std::nullopt;
}

// Whether `md` is what the last run wrote for `source` and still stands as
// it left it: the same name (so that the names after it come out as in a
// full run), a regular file of the same size, newer than the source.
bool up_to_date(const std::unordered_map<std::string, Written>& written, const std::string& source,
                const std::filesystem::path& md) {
  namespace fs = std::filesystem;
  const auto it = written.find(source);
  if (it == written.end()) return false;
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(md, ec);
  if (ec || tolvane::io::path_text(canonical) != it->second.output) return false;
  const fs::file_status status = fs::symlink_status(md, ec);
  if (ec || !fs::is_regular_file(status) || fs::file_size(md, ec) != it->second.bytes || ec) return false;
  const auto md_time = fs::last_write_time(md, ec);
  if (ec) return false;
  const auto source_time = fs::last_write_time(tolvane::engine::path_from_text(source), ec);
  return !ec && md_time > source_time;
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
    if (auto problem = read_paths_from(options->files_from, options->null ? '\0' : '\n', options->paths)) {
      std::fprintf(stderr, "tolvane-convert: %s\n", problem->c_str());
      return kNotRun;
    }
  if (options->paths.empty()) return fail_usage("la lista «" + options->files_from + "» no nombra ninguna ruta");

  const bool reads_input = std::count(options->paths.begin(), options->paths.end(), "-") > 0;
  if (reads_input && options->files_from == "-")
    return fail_usage("la entrada estándar no puede dar a la vez la lista de rutas y el documento");
  if (reads_input && !options->output_dir.empty())
    return fail_usage("el documento de la entrada estándar va a la salida estándar: no admite -o CARPETA");
  if (reads_input && options->list) return fail_usage("--list no admite «-»: la entrada estándar no tiene nombre");
  if (reads_input && options->report == "-")
    return fail_usage("la salida estándar lleva el Markdown del documento: no admite --report -");
  if (reads_input || options->to_stdout) {
    if (options->paths.size() != 1)
      return fail_usage("a la salida estándar va un solo documento, y se dieron " +
                        std::to_string(options->paths.size()) + " rutas");
    return convert_to_standard_output(*options);
  }
  if (!options->from.empty()) return fail_usage("--from solo vale para la entrada estándar («-»)");

  if (options->list) return print_list(*options);

  if (!options->output_dir.empty())
    if (auto problem = output_folder_problem(options->output_dir)) {
      std::fprintf(stderr, "tolvane-convert: %s\n", problem->c_str());
      return kNotRun;
    }

  // Read before the report is opened, which empties it.
  std::unordered_map<std::string, Written> written;
  if (options->update)
    if (auto problem = read_last_report(options->report, written)) {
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

  tolvane::cli::TerminalReporter reporter(options->assume_yes, options->quiet);
  if (report.is_open()) reporter.set_report(&report);
  const ReporterForInterrupts for_interrupts(reporter);
  e::Session session;
  if (auto failure = session.load(reporter)) {
    e::report_engine_loaded(reporter, failure);
    if (options->quiet) std::fprintf(stderr, "tolvane-convert: %s\n", failure->c_str());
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
  e::UpToDate skip;
  if (options->update)
    skip = [&written](const std::string& source, const std::filesystem::path& md) {
      return up_to_date(written, source, md);
    };
  const auto counts = session.start_run().convert(reporter, jobs, skip);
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
  tolvane::platform::take_broken_pipes();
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
  } catch (...) {
    std::fflush(stdout);
    const std::string reason = tolvane::engine::failure_message(std::current_exception());
    std::fprintf(stderr, "tolvane-convert: error inesperado: %s\n", reason.c_str());
  }
  return kSomeFailed;
}
