// Feeds arbitrary bytes to the Outlook message reader: as a .msg file (an
// OLE2 compound file, where broken sector chains, directories and property
// streams live), and, on the side, straight to the compressed-RTF decoder
// and the RTF text and HTML walkers, which a message body reaches only
// when the file around it is intact. Whatever the bytes, the reader gives
// valid UTF-8 or fails with an exception, and leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "general/converter.hpp"
#include "general/rtf/rtf.hpp"
#include "platform/process.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const fs::path dir = [] {
    fs::path d =
        fs::temp_directory_path() / ("tolvane-msg-fuzz-" + std::to_string(tolvane::platform::current_process()));
    fs::create_directories(d);
    return d;
  }();
  const fs::path file = dir / "entrada.msg";
  tolvane::io::write_file(file, bytes);
  tolvane::general::GeneralConverter converter;
  tolvane::postprocess::Warnings avisos;
  try {
    const std::string md = converter.convert_with_warnings(file, true, avisos);
    if (!tolvane::text::is_valid_utf8(md)) std::abort();
  } catch (const std::exception&) {
  }
  for (const auto& warning : avisos)
    if (!tolvane::text::is_valid_utf8(warning)) std::abort();

  try {
    const std::string rtf = tolvane::general::decompress_rtf(bytes);
    if (!tolvane::text::is_valid_utf8(tolvane::general::rtf_text(rtf))) std::abort();
  } catch (const std::exception&) {
  }
  if (!tolvane::text::is_valid_utf8(tolvane::general::rtf_text(bytes))) std::abort();
  if (!tolvane::text::is_valid_utf8(tolvane::general::rtf_html(bytes))) std::abort();
  return 0;
}
