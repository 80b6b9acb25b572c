// The routing of one file: the own converter its format's row names, and
// the general path when that converter fails or finds no text.
#include <stdexcept>

#include "engine/engine.hpp"
#include "engine/failure.hpp"
#include "general/formats.hpp"
#include "postprocess/repair.hpp"
#include "io/disk.hpp"
#include "text/names.hpp"
#include "text/unicode.hpp"

namespace tolvane::engine {

namespace fs = std::filesystem;

namespace {

template <class Slot>
const Slot& slot_or_fail(const Slot& slot, const char* missing) {
  if (!slot) throw std::runtime_error(missing);
  return slot;
}

std::string display_name(const Engine& engine) {
  return engine.md_converter ? std::string(engine.md_converter->display_name())
                             : std::string("el conversor general");
}

// How the routing calls one own converter, how the log names its two ways
// of giving up, and whether its text comes out already autolinked.
struct OwnRoute {
  general::Own own;
  OwnConverter Engine::*slot;
  const char* missing;      // the failure of an empty slot
  const char* blank_line;   // "   ⚠ … sin texto extraíble; probando "
  const char* failed_line;  // "   ⚠ Extractor … falló ("
  bool autolinked;
};

constexpr OwnRoute kOwnRoutes[] = {
    {general::Own::kPdf, &Engine::pdf_to_markdown,
     "el conversor de PDF propio no está incluido en esta compilación",
     "   ⚠ PDF sin texto extraíble; probando ", "   ⚠ Extractor enriquecido falló (", true},
    {general::Own::kWord, &Engine::docx_to_markdown,
     "el conversor de Word propio no está incluido en esta compilación",
     "   ⚠ Word sin texto extraíble; probando ", "   ⚠ Extractor de Word falló (", false},
    {general::Own::kExcel, &Engine::xlsx_to_markdown,
     "el conversor de Excel propio no está incluido en esta compilación",
     "   ⚠ Excel sin contenido; probando ", "   ⚠ Extractor de Excel falló (", false},
};

// The own converter that tries a file of this extension first, or nullptr.
const OwnRoute* own_route(std::string_view extension) {
  const general::Format* format = general::find_format(extension);
  if (format == nullptr) return nullptr;
  for (const OwnRoute& r : kOwnRoutes)
    if (r.own == format->own) return &r;
  return nullptr;
}

class Router {
 public:
  Router(const Engine& engine, const fs::path& src, const fs::path& dest_dir,
         const std::string& prefijo, Reporter& reporter, Route& route)
      : engine_(engine),
        src_(src),
        dest_dir_(dest_dir),
        prefijo_(prefijo),
        reporter_(reporter),
        route_(route) {}

  ConversionResult route() {
    const std::string ext = text::lower_extension(io::path_text(src_.filename()));
    std::optional<ConversionResult> own;
    if (const OwnRoute* r = own_route(ext)) own = try_own(*r);
    route_.own = own.has_value();
    return own ? std::move(*own) : general_path();
  }

 private:
  // Runs an own converter. Returns its result when it has text; otherwise
  // logs why the general path follows, keeps the warnings of a blank result
  // and drops those of a failed one, and returns nothing. A failure to write
  // the output is the file's failure, not a reason to convert it again.
  std::optional<ConversionResult> try_own(const OwnRoute& own) {
    try {
      ConversionResult result = slot_or_fail(engine_.*own.slot, own.missing)(src_, dest_dir_, prefijo_);
      if (!text::is_blank(result.text)) {
        if (!own.autolinked) result.text = autolink(std::move(result.text));
        return result;
      }
      reporter_.log(own.blank_line + display_name(engine_) + "…");
      route_.fallback = "sin texto extraíble";
      avisos_ = std::move(result.avisos);
    } catch (const io::WriteError&) {
      // The output could not be written (a full disk, say): the general
      // converter would only do the same work again, at a greater cost
      // (its pictures travel inline as base64), to meet the same wall.
      throw;
    } catch (...) {
      const auto failure = std::current_exception();
      reporter_.diagnostic(failure_description(io::path_text(src_), failure));
      reporter_.log(own.failed_line + failure_message(failure) + "); usando " +
                    display_name(engine_) + "…");
      avisos_.clear();
      route_.fallback = failure_message(failure);
      if (is_refusal(failure)) refusal_ = failure;
    }
    return std::nullopt;
  }

  std::string autolink(std::string text) const {
    return slot_or_fail(engine_.autolink, "el enlazador automático no está cargado")(std::move(text));
  }

  ConversionResult general_path() {
    if (!engine_.md_converter) throw std::runtime_error("el conversor general no está cargado");
    std::string markdown = engine_.md_converter->convert_with_log(
        src_, /*keep_images=*/true, avisos_, [this](std::string_view line) { reporter_.log(line); });
    // The general path found nothing where the own converter refused the
    // file: the refusal, not "no text", is what happened to it.
    if (refusal_ && text::is_blank(markdown)) std::rethrow_exception(refusal_);
    markdown = postprocess::extraer_imagenes_incrustadas(markdown, dest_dir_, prefijo_, avisos_);
    markdown = postprocess::desescapar_guiones_bajos(markdown);
    markdown = autolink(std::move(markdown));
    return {std::move(markdown), std::move(avisos_)};
  }

  const Engine& engine_;
  const fs::path& src_;
  const fs::path& dest_dir_;
  const std::string& prefijo_;
  Reporter& reporter_;
  Route& route_;
  postprocess::Warnings avisos_;
  std::exception_ptr refusal_;  // the own converter's, when it refused the file
};

}  // namespace

ConversionResult convert_one(const Engine& engine, const fs::path& src, const fs::path& dest_dir,
                             const std::string& prefijo, Reporter& reporter, Route* route) {
  Route unused;
  return Router(engine, src, dest_dir, prefijo, reporter, route != nullptr ? *route : unused).route();
}

}  // namespace tolvane::engine
