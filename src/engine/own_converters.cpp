// Binds the converters of our own to the engine's slots. A slot left empty
// (as tests do) makes the routing fall back to the general converter with a
// message that says why.
#include "engine/engine.hpp"

#include "converters/docx/docx_markdown.hpp"
#include "converters/pdf/pdf_markdown.hpp"
#include "converters/xlsx/xlsx_markdown.hpp"

namespace tolvane::engine {

void bind_own_converters(Engine& engine) {
  namespace fs = std::filesystem;
  engine.pdf_to_markdown = [](const fs::path& p, const fs::path&, const std::string&) {
    return converters::pdf_to_result(p);
  };
  engine.docx_to_markdown = [](const fs::path& p, const fs::path& assets_dir, const std::string& base) {
    return converters::docx_to_markdown(p, assets_dir, postprocess::ASSETS_REL, base);
  };
  engine.xlsx_to_markdown = [](const fs::path& p, const fs::path&, const std::string&) {
    return converters::xlsx_to_markdown(p);
  };
}

}  // namespace tolvane::engine
