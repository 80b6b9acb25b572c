// Feeds arbitrary bytes through the post-processing passes the way the batch
// run does (repair of bytes, un-escaping, autolink, cleaner) and holds the
// hand-written scanners to their pattern-based references on short inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "postprocess/autolink.hpp"
#include "postprocess/cleaner.hpp"
#include "postprocess/repair.hpp"
#include "reference_passes.hpp"
#include "text/unicode.hpp"

namespace pp = tolvane::postprocess;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text =
      tolvane::text::repair_utf8(std::string_view(reinterpret_cast<const char*>(data), size));

  pp::Warnings avisos;
  std::string repaired = pp::extraer_imagenes_incrustadas(text, std::nullopt, "f", avisos);
  std::string unescaped = pp::desescapar_guiones_bajos(repaired);
  std::string linked = pp::autolink(unescaped);
  std::string cleaned = pp::clean_markdown(linked);

  if (cleaned.empty() || cleaned.back() != '\n' || !tolvane::text::is_valid_utf8(cleaned)) std::abort();

  // The references backtrack; keep them to inputs where that stays cheap.
  if (text.size() <= 2048) {
    try {
      pp::Warnings want;
      if (repaired != tolvane::reference::extract_without_folder(text, want) || want != avisos)
        std::abort();
      if (unescaped != tolvane::reference::desescapar_guiones_bajos(repaired)) std::abort();
      if (linked != tolvane::reference::autolink(unescaped)) std::abort();
    } catch (const tolvane::text::RegexError&) {
      // The reference hit the pattern engine's limit; nothing to compare.
    }
  }
  return 0;
}
