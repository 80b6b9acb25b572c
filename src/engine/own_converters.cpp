// Binds the converters of our own. A converter still missing from the tree
// (found by its header) leaves its slot empty, and the routing falls back to
// the general converter with a message that says why. Once a converter has
// landed it is included directly: a header that appears later is not seen by
// an incremental build of this file.
#include "engine/engine.hpp"

#if __has_include("converters/pdf/pdf_markdown.hpp")
#include "converters/pdf/pdf_markdown.hpp"
#define TOLVANE_HAS_PDF_CONVERTER 1
#endif
#include "converters/docx/docx_markdown.hpp"
#include "converters/xlsx/xlsx_markdown.hpp"

namespace tolvane::engine {

void bind_own_converters([[maybe_unused]] Engine& engine) {
  namespace fs = std::filesystem;
#ifdef TOLVANE_HAS_PDF_CONVERTER
  engine.pdf_to_markdown = [](const fs::path& p) { return converters::pdf_to_markdown(p); };
#endif
  engine.docx_to_markdown = [](const fs::path& p, const fs::path& assets_dir, const std::string& base) {
    return converters::docx_to_markdown(p, assets_dir, postprocess::ASSETS_REL, base);
  };
  engine.xlsx_to_markdown = [](const fs::path& p) { return converters::xlsx_to_markdown(p); };
}

}  // namespace tolvane::engine
