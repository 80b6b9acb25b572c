/*
 * Runs one conversion from start to end: it settles the base name, has a Conversor produce the
 * Markdown, closes it, and then copies its warnings into the result without repeats.
 */
#include "converters/docx/docx_markdown.hpp"

#include <unordered_set>

#include "converters/docx/state.hpp"
#include "io/disk.hpp"

namespace tolvane::converters {

postprocess::ConversionResult docx_to_markdown(const std::filesystem::path& ruta,
                                               const std::optional<std::filesystem::path>& assets_dir,
                                               std::string_view assets_rel,
                                               std::optional<std::string> nombre_base) {
  std::string base = nombre_base && !nombre_base->empty() ? std::move(*nombre_base)
                                                          : io::path_text(ruta.stem());
  docx::Conversor converter(ruta, assets_dir, assets_rel, base);
  postprocess::ConversionResult result;
  try {
    result.text = converter.convertir();
  } catch (...) {
    // The rethrow skips the call after the try, so the failure path needs its own; the caller
    // still gets the original exception.
    converter.cerrar();
    throw;
  }
  converter.cerrar();

  // The same loss met many times is reported once, where it was first met.
  std::unordered_set<std::string_view> seen;
  // The set holds views, not copies, so the warning strings must stay unchanged while the loop
  // runs; warnings A, B, A come out as A, B.
  for (const std::string& warning : converter.advertencias())
    if (seen.insert(warning).second) result.avisos.push_back(warning);
  return result;
}

}  // namespace tolvane::converters
