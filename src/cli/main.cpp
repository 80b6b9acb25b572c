// tolvane-convert: the command-line converter. It queues the given files and
// folders exactly as the window does and runs the same batch, printing the
// same log.
#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#include <signal.h>
#endif
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/terminal_reporter.hpp"
#include "converters/pdf/model_json.hpp"
#include "converters/pdf/pdf_markdown.hpp"
#include "engine/engine.hpp"
#include "engine/office.hpp"
#include "engine/queue.hpp"
#include "engine/run.hpp"
#include "general/office.hpp"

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

// A PDF conversion allocates and frees a page's worth of memory for every
// page. By default glibc hands memory freed at the top of the heap back to
// the system as soon as 128 KB are free, and the next page faults it in
// again, which on long documents costs as much as the conversion itself.
void keep_freed_memory() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

// LibreOffice runs in a process group of its own, so an interrupt from the
// terminal does not reach it: it would go on converting the rest of the
// run's old Office files after we are gone. It goes with us.
void end_with_office(int sig) {
  tolvane::general::kill_office_processes();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void take_office_along() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, end_with_office);
}

int fail_usage(const std::string& error) {
  std::fprintf(stderr, "tolvane-convert: %s\nPrueba «tolvane-convert --help».\n", error.c_str());
  return kNotRun;
}

int run(int argc, char** argv) {
  namespace e = tolvane::engine;
  std::string error;
  const auto options = tolvane::cli::parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) return fail_usage(error);
  if (options->help) {
    std::fputs(tolvane::cli::usage().c_str(), stdout);
    return kOk;
  }
  if (options->version) {
    std::fputs("tolvane-convert " TOLVANE_VERSION "\n", stdout);
    return kOk;
  }

  tolvane::cli::TerminalReporter reporter(options->assume_yes);
  e::EngineHost host;
  if (auto failure = host.load(reporter)) {
    e::report_engine_loaded(reporter, failure);
    return kSomeFailed;
  }

  if (!options->output_dir.empty())
    if (auto warning = e::output_folder_warning(options->output_dir)) reporter.log(*warning);

  std::vector<std::string> queue;
  const std::size_t added = e::add_paths(queue, options->paths);
  if (added == 0) {
    std::fputs("tolvane-convert: las rutas dadas no añaden ningún archivo que convertir.\n", stderr);
    return kNotRun;
  }
  reporter.log(e::added_line(added));

  const auto office = e::confirmar_archivos_abiertos(queue, reporter);
  if (!office.continuar) {
    std::fflush(stdout);
    return kNotRun;
  }

  const e::OutputFolder output(options->output_dir);
  const auto counts = e::convert_all(host.engine(), queue, output, office.bloqueados, reporter);
  return counts.failed > 0 ? kSomeFailed : kOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Each file's failures are caught by the run; this catches what escapes
  // everything else, so the program never ends without a word.
  keep_freed_memory();
  take_office_along();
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
