// tolvane-convert: the command-line converter. It queues the given files and
// folders exactly as the window does and runs the same batch, printing the
// same log.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/terminal_reporter.hpp"
#include "engine/engine.hpp"
#include "engine/office.hpp"
#include "engine/queue.hpp"
#include "engine/run.hpp"

namespace {

constexpr int kOk = 0;
constexpr int kSomeFailed = 1;
constexpr int kNotRun = 2;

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
