// Whole-process conversion of one .docx, the way a batch run converts it:
// the Word converter, the autolinker, the cleaner and the warning comments
// on top. Used to time the converter against other tools on the same file
// and to look at the results by hand.
// Usage: docx_convert FILE.docx [OUTPUT.md]   (pictures go beside OUTPUT.md)
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "converters/docx/docx_markdown.hpp"
#include "markdown/warning.hpp"
#include "postprocess/autolink.hpp"
#include "postprocess/cleaner.hpp"
#include "postprocess/conventions.hpp"
#include "io/disk.hpp"

namespace fs = std::filesystem;
namespace pp = tolvane::postprocess;

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("Uso: docx_convert ARCHIVO.docx [SALIDA.md]\n", stderr);
    return 2;
  }
  try {
    const fs::path source = argv[1];
    std::optional<fs::path> destination;
    if (argc == 3) destination = fs::path(argv[2]);
    auto r = tolvane::converters::docx_to_markdown(
        source,
        destination
            ? std::optional<fs::path>(destination->parent_path().empty() ? fs::path(".") : destination->parent_path())
            : std::nullopt,
        "assets", pp::slug(tolvane::io::path_text(source.stem())));
    std::string markdown = pp::clean_markdown(pp::autolink(r.text));
    std::string header;
    for (const auto& a : r.avisos) header += tolvane::markdown::warning_comment(a) + "\n";
    if (!header.empty()) markdown = header + "\n" + markdown;
    if (destination)
      tolvane::io::write_file(*destination, markdown);
    else
      std::fwrite(markdown.data(), 1, markdown.size(), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "❌ %s\n", e.what());
    return 1;
  }
}
