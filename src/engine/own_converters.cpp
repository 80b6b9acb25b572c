// Binds the converters of our own that this build carries. Each one's
// header appears when its converter lands, and its slot is bound by the one
// line inside its block; until then the slot stays empty and the routing
// falls back to the general converter with a message that says why.
#include "engine/engine.hpp"

#if __has_include("converters/pdf/pdf_markdown.hpp")
#include "converters/pdf/pdf_markdown.hpp"
#define TOLVANE_HAS_PDF_CONVERTER 1
#endif
#if __has_include("converters/docx/docx_markdown.hpp")
#include "converters/docx/docx_markdown.hpp"
#define TOLVANE_HAS_DOCX_CONVERTER 1
#endif
#if __has_include("converters/xlsx/xlsx_markdown.hpp")
#include "converters/xlsx/xlsx_markdown.hpp"
#define TOLVANE_HAS_XLSX_CONVERTER 1
#endif

namespace tolvane::engine {

void bind_own_converters([[maybe_unused]] Engine& engine) {
  namespace fs = std::filesystem;
#ifdef TOLVANE_HAS_PDF_CONVERTER
  engine.pdf_to_markdown = [](const fs::path& p) { return converters::pdf_to_markdown(p); };
#endif
#ifdef TOLVANE_HAS_DOCX_CONVERTER
  engine.docx_to_markdown = [](const fs::path& p, const fs::path& assets_dir, const std::string& base) {
    return converters::docx_to_markdown(p, assets_dir, postprocess::ASSETS_REL, base);
  };
#endif
#ifdef TOLVANE_HAS_XLSX_CONVERTER
  engine.xlsx_to_markdown = [](const fs::path& p) { return converters::xlsx_to_markdown(p); };
#endif
}

}  // namespace tolvane::engine
