// Feeds arbitrary package contents to the Word converter. The input is cut
// at "\n--parte--\n" into the main document, styles, numbering, document
// relationships, footnotes and one picture, which are zipped into a package
// and converted with an output folder, so every path (pictures written
// included) is reached. An input that starts with "PK" is taken as a whole
// ZIP archive instead. Any exception is an acceptable answer; a crash, a
// sanitizer report, a hang or a file written outside the asset folder is not.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "converters/docx/docx_markdown.hpp"
#include "package_input.hpp"
#include "io/disk.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
  static const fs::path dir = tolvane::fuzzing::scratch_folder("tolvane_docx_fuzz");
  return dir;
}

bool write_input(const fs::path& input, std::string_view bytes) {
  static constexpr const char* kMembers[] = {"word/document.xml", "word/styles.xml", "word/numbering.xml",
                                            "word/_rels/document.xml.rels", "word/footnotes.xml",
                                            "word/media/image1.png"};
  return tolvane::fuzzing::write_package(input, bytes, kMembers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fs::path dir = scratch();
  const fs::path input = dir / "entrada.docx";
  const fs::path out = dir / "out";
  fs::remove_all(out);
  fs::create_directories(out);
  if (bytes.starts_with("PK")) {
    tolvane::io::write_file(input, bytes);
  } else if (!write_input(input, bytes)) {
    return 0;
  }
  try {
    auto r = tolvane::converters::docx_to_markdown(input, out);
    (void)r;
  } catch (const std::exception&) {
    // A clear failure is an acceptable answer to a broken package.
  }
  // Nothing but pictures under our own names, inside the asset folder.
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    if (e.is_directory() && e.path() == out / "assets") continue;
    if (e.path().parent_path() != out / "assets" || !e.path().filename().string().starts_with("entrada_img"))
      std::abort();
  }
  return 0;
}
