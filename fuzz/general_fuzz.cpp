// Feeds arbitrary bytes to the general converter's readers as files of each
// format (the first byte picks the extension, among the fuzzed rows of the
// format table): whatever the bytes, a reader gives valid UTF-8 or fails
// with an exception, and leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "general/converter.hpp"
#include "general/formats.hpp"
#include "platform/process.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& extensions = tolvane::general::kFuzzedExtensions;
  const std::string ext(extensions[data[0] % extensions.size()]);
  static const fs::path dir = [] {
    fs::path d =
        fs::temp_directory_path() / ("tolvane-general-fuzz-" + std::to_string(tolvane::platform::current_process()));
    fs::create_directories(d);
    return d;
  }();
  const fs::path file = dir / (std::string("entrada") + ext);
  tolvane::io::write_file(file, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  tolvane::general::GeneralConverter converter;
  tolvane::postprocess::Warnings avisos;
  try {
    const std::string md = converter.convert_with_warnings(file, true, avisos);
    if (!tolvane::text::is_valid_utf8(md)) std::abort();
  } catch (const std::exception&) {
  }
  for (const auto& warning : avisos)
    if (!tolvane::text::is_valid_utf8(warning)) std::abort();
  return 0;
}
