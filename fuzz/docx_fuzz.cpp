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
#include "text/files.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& carpeta() {
  static const fs::path dir = tolvane::fuzzing::scratch_folder("tolvane_docx_fuzz");
  return dir;
}

bool escribir_paquete(const fs::path& ruta, std::string_view datos) {
  static constexpr const char* kPartes[] = {"word/document.xml", "word/styles.xml", "word/numbering.xml",
                                            "word/_rels/document.xml.rels", "word/footnotes.xml",
                                            "word/media/image1.png"};
  return tolvane::fuzzing::write_package(ruta, datos, kPartes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view datos(reinterpret_cast<const char*>(data), size);
  const fs::path dir = carpeta();
  const fs::path ruta = dir / "entrada.docx";
  const fs::path salida = dir / "salida";
  fs::remove_all(salida);
  fs::create_directories(salida);
  if (datos.starts_with("PK")) {
    tolvane::text::write_file(ruta, datos);
  } else if (!escribir_paquete(ruta, datos)) {
    return 0;
  }
  try {
    auto r = tolvane::converters::docx_to_markdown(ruta, salida);
    (void)r;
  } catch (const std::exception&) {
    // A clear failure is an acceptable answer to a broken package.
  }
  // Nothing but pictures under our own names, inside the asset folder.
  for (const auto& e : fs::recursive_directory_iterator(salida)) {
    if (e.is_directory() && e.path() == salida / "assets") continue;
    if (e.path().parent_path() != salida / "assets" || !e.path().filename().string().starts_with("entrada_img"))
      std::abort();
  }
  return 0;
}
