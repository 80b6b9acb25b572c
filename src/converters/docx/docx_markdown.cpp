#include "converters/docx/docx_markdown.hpp"

#include <unordered_set>

#include "converters/docx/state.hpp"
#include "text/files.hpp"

namespace tolvane::converters {

postprocess::ConversionResult docx_to_markdown(const std::filesystem::path& ruta,
                                               const std::optional<std::filesystem::path>& assets_dir,
                                               std::string_view assets_rel,
                                               std::optional<std::string> nombre_base) {
  std::string base = nombre_base && !nombre_base->empty() ? std::move(*nombre_base)
                                                          : text::path_text(ruta.stem());
  docx::Conversor conversor(ruta, assets_dir, assets_rel, base);
  postprocess::ConversionResult resultado;
  try {
    resultado.texto = conversor.convertir();
  } catch (...) {
    conversor.cerrar();
    throw;
  }
  conversor.cerrar();

  // The same loss met many times is reported once, where it was first met.
  std::unordered_set<std::string_view> vistos;
  for (const std::string& aviso : conversor.advertencias())
    if (vistos.insert(aviso).second) resultado.avisos.push_back(aviso);
  return resultado;
}

}  // namespace tolvane::converters
