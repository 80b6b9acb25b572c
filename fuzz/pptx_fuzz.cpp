// Feeds arbitrary package contents to the PowerPoint reader. The input is
// cut at "\n--parte--\n" into the parts of a one-slide presentation (the
// presentation and its relationships, the slide and its relationships, a
// layout, a master, a chart, a diagram, the notes and one picture), which
// are zipped into a package and read. An input that starts with "PK" is
// taken as a whole ZIP archive instead. Any exception is an acceptable
// answer; a crash, a sanitizer report, a hang or text that is not UTF-8 is
// not.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "general/readers.hpp"
#include "text/files.hpp"
#include "text/unicode.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& carpeta() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tolvane_pptx_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

bool escribir_paquete(const fs::path& ruta, std::string_view datos) {
  static constexpr const char* kPartes[] = {
      "ppt/presentation.xml",          "ppt/_rels/presentation.xml.rels",
      "ppt/slides/slide1.xml",         "ppt/slides/_rels/slide1.xml.rels",
      "ppt/slideLayouts/slideLayout1.xml", "ppt/slideMasters/slideMaster1.xml",
      "ppt/charts/chart1.xml",         "ppt/diagrams/data1.xml",
      "ppt/notesSlides/notesSlide1.xml", "ppt/media/image1.png"};
  std::vector<std::string> trozos;
  std::size_t pos = 0;
  constexpr std::string_view kSep = "\n--parte--\n";
  while (trozos.size() < std::size(kPartes)) {
    std::size_t k = datos.find(kSep, pos);
    trozos.emplace_back(datos.substr(pos, k == std::string_view::npos ? std::string_view::npos : k - pos));
    if (k == std::string_view::npos) break;
    pos = k + kSep.size();
  }
  // The layout's master is fixed: the fuzzer cannot guess a .rels name.
  static const std::string kLayoutRels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"m\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "slideMaster\" Target=\"../slideMasters/slideMaster1.xml\"/></Relationships>";
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) return false;
  auto add = [&](const char* name, const std::string& bytes) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (src == nullptr || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(src);
      return false;
    }
    return true;
  };
  bool ok = add("ppt/slideLayouts/_rels/slideLayout1.xml.rels", kLayoutRels);
  for (std::size_t i = 0; ok && i < trozos.size(); ++i) ok = add(kPartes[i], trozos[i]);
  if (!ok || zip_close(z) != 0) {
    zip_discard(z);
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view datos(reinterpret_cast<const char*>(data), size);
  const fs::path ruta = carpeta() / "entrada.pptx";
  if (datos.starts_with("PK")) {
    tolvane::text::write_file(ruta, datos);
  } else if (!escribir_paquete(ruta, datos)) {
    return 0;
  }
  tolvane::postprocess::Avisos avisos;
  try {
    const std::string md = tolvane::general::read_pptx(ruta, {true, &avisos});
    if (!tolvane::text::is_valid_utf8(md)) std::abort();
  } catch (const std::exception&) {
    // A clear failure is an acceptable answer to a broken package.
  }
  for (const auto& aviso : avisos)
    if (!tolvane::text::is_valid_utf8(aviso)) std::abort();
  return 0;
}
