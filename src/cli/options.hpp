// The command line of tolvane-convert.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::cli {

struct Options {
  std::vector<std::string> paths;
  std::string output_dir;  // empty: beside each source
  bool assume_yes = false;  // -y: convert documents open in Office without asking
  std::string report;  // --report: the per-file report's name ("-": standard output)
  // --files-from: a file naming more paths, one per line ("-": standard input)
  std::string files_from;
  bool list = false;   // --list: print the queue with its shard keys, convert nothing
  std::size_t jobs = 0;  // -j: files converted at once; 0: one per core
  // --stdout, or -o -: the one document's Markdown on standard output, the
  // log on standard error, its pictures in ./assets. A "-" source (standard
  // input) implies it.
  bool to_stdout = false;
  std::string from;  // --from: the format of standard input (an extension, no dot)
  bool null = false;  // -0: --files-from and --list separate names with NUL
  bool quiet = false;
  // -u: a source whose .md the last run's report (--report) names as
  // written, unchanged since and newer than the source, is skipped.
  bool update = false;  // -q: no log and no bar; a failed file is one line on standard error
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name. Returns the options, or sets
// `error` to a Spanish sentence and returns nothing.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);

// The most files -j takes at once: each may hold a large document and a
// text recogniser, and no machine gains from more.
inline constexpr std::size_t kMaxJobs = 256;

// The --help text.
std::string usage();

}  // namespace tolvane::cli
