// The Word converter: a .docx package to Markdown, rebuilt from Word's own
// styles, numbering, notes, pictures and tables.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "postprocess/conventions.hpp"

namespace tolvane::converters {

// What the warning list says of content a Word document only points at and
// that is not converted: a chunk of another format to be imported in its
// place (an HTML or RTF part, w:altChunk), a subdocument of a master
// document (w:subDoc). The Word converter and the general path's reading
// of Word files say the same.
inline constexpr std::string_view kAltChunkWarning =
    "contenido importado de otro formato (altChunk): no se convirtió, revisa el original";
inline constexpr std::string_view kSubDocWarning =
    "subdocumento enlazado (subDoc): su contenido no se convirtió, revisa el original";

// Converts the .docx at `ruta`. Pictures are written to `assets_dir` /
// `assets_rel` as <prefix>_imgNN.<ext>, where the prefix is the slug of
// `nombre_base` (or of the file's stem when it is absent or empty); without
// `assets_dir` each picture leaves a warning in its place instead.
//
// Returns the text (no leading or trailing whitespace) and the warnings,
// each text once. Throws, with a Spanish message, when the package cannot be
// read: not a ZIP, a part that is not XML, no word/document.xml, no body,
// or a picture that cannot be written. Pictures written before a failure
// stay on disk; the package is closed on every path.
postprocess::ConversionResult docx_to_markdown(const std::filesystem::path& ruta,
                                               const std::optional<std::filesystem::path>& assets_dir = std::nullopt,
                                               std::string_view assets_rel = "assets",
                                               std::optional<std::string> nombre_base = std::nullopt);

}  // namespace tolvane::converters
