// Replays a fuzz target's seeds through its entry point, without libFuzzer,
// so that the normal build and its test suite run every target on every
// seed: a seed that crashes, trips a target's own checks or hangs shows in
// the suite, not only in a fuzzing session.
//
// Usage: <target>_replay [--extension-from-name] <seed folder>
// Every file below the folder is fed once, in name order. The targets'
// scratch files go to a private temporary folder, removed at the end.
// With --extension-from-name each seed's name is the extension the target
// must read it as (the general target picks the extension from the first
// byte): a seed whose byte no longer picks its extension is an error, so a
// change to the target's list of extensions cannot quietly turn the seeds
// into files of other formats.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.hpp"
#include "io/disk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> seeds_below(const fs::path& folder) {
  std::vector<fs::path> seeds;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

// The files named "entrada.*" that the target left under `scratch`, taken
// away so that the next seed's is the only one.
std::vector<std::string> take_inputs(const fs::path& scratch) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
    const std::string name = tolvane::io::path_text(entry.path().filename());
    if (entry.is_regular_file() && name.starts_with("entrada.")) {
      found.push_back(name.substr(std::string_view("entrada.").size()));
      fs::remove(entry.path());
    }
  }
  return found;
}

int replay(const fs::path& folder, bool extension_from_name) {
  const tolvane::io::PrivateFolder scratch("fuzz");
  tolvane::platform::set_environment("TMPDIR", tolvane::io::path_text(scratch.path()));
  const std::vector<fs::path> seeds = seeds_below(folder);
  if (seeds.empty()) {
    std::fprintf(stderr, "no hay semillas en «%s»\n", tolvane::io::path_text(folder).c_str());
    return 1;
  }
  int wrong = 0;
  for (const fs::path& seed : seeds) {
    const std::string name = tolvane::io::path_text(seed.filename());
    std::printf("%s\n", tolvane::io::path_text(seed).c_str());
    std::fflush(stdout);  // a crash on this seed must show its name
    const std::string bytes = tolvane::io::read_file(seed);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!extension_from_name) continue;
    const std::vector<std::string> read_as = take_inputs(scratch.path());
    if (read_as.size() != 1 || read_as[0] != name) {
      std::fprintf(stderr, "la semilla «%s» se leyó como «.%s», no como «.%s»\n", name.c_str(),
                   read_as.empty() ? "" : read_as[0].c_str(), name.c_str());
      ++wrong;
    }
  }
  std::printf("%zu semillas\n", seeds.size());
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const bool extension_from_name = !args.empty() && args[0] == "--extension-from-name";
  if (args.size() != (extension_from_name ? 2u : 1u)) {
    std::fputs("uso: replay [--extension-from-name] <carpeta de semillas>\n", stderr);
    return 2;
  }
  try {
    return replay(fs::path(std::string(args.back())), extension_from_name);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
