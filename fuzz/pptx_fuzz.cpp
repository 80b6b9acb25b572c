// Feeds arbitrary package contents to the PowerPoint reader. The input is
// cut at "\n--parte--\n" into the parts of a one-slide presentation (the
// presentation and its relationships, the slide and its relationships, a
// layout, a master, a chart, a diagram, the notes and one picture), which
// are zipped into a package and read. An input that starts with "PK" is
// taken as a whole ZIP archive instead. Any exception is an acceptable
// answer; a crash, a sanitizer report, a hang or text that is not UTF-8 is
// not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "general/readers/readers.hpp"
#include "package_input.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
  static const fs::path dir = tolvane::fuzzing::scratch_folder("tolvane_pptx_fuzz");
  return dir;
}

bool write_input(const fs::path& input, std::string_view bytes) {
  static constexpr const char* kMembers[] = {
      "ppt/presentation.xml",          "ppt/_rels/presentation.xml.rels",
      "ppt/slides/slide1.xml",         "ppt/slides/_rels/slide1.xml.rels",
      "ppt/slideLayouts/slideLayout1.xml", "ppt/slideMasters/slideMaster1.xml",
      "ppt/charts/chart1.xml",         "ppt/diagrams/data1.xml",
      "ppt/notesSlides/notesSlide1.xml", "ppt/media/image1.png"};
  // The layout's master is fixed: the fuzzer cannot guess a .rels name.
  static const std::vector<std::pair<std::string, std::string>> kFixedMembers = {
      {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"m\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
       "slideMaster\" Target=\"../slideMasters/slideMaster1.xml\"/></Relationships>"}};
  return tolvane::fuzzing::write_package(input, bytes, kMembers, kFixedMembers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fs::path input = scratch() / "entrada.pptx";
  if (bytes.starts_with("PK")) {
    tolvane::io::write_file(input, bytes);
  } else if (!write_input(input, bytes)) {
    return 0;
  }
  tolvane::postprocess::Warnings avisos;
  tolvane::general::ReadOptions options;  // pictures kept
  options.avisos = &avisos;
  try {
    const std::string md = tolvane::general::read_pptx(input, options);
    if (!tolvane::text::is_valid_utf8(md)) std::abort();
  } catch (const std::exception&) {
    // A clear failure is an acceptable answer to a broken package.
  }
  for (const auto& warning : avisos)
    if (!tolvane::text::is_valid_utf8(warning)) std::abort();
  return 0;
}
