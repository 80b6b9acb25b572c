// Repair of the general converter's output: inline images moved to files,
// needless underscore escapes removed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "postprocess/conventions.hpp"

namespace tolvane::postprocess {

// Replaces every inline base64 image ("![alt](data:image/...;base64,...)")
// by a link to a file written under assets_dir/assets_rel, named by the
// prefix and a running number. An image that cannot be saved (unreadable or
// empty data, no destination folder, bytes already cut off) becomes a warning
// comment in place and one entry appended to `avisos`.
// A failure to create the folder or write a file propagates; images already
// written stay on disk.
std::string extraer_imagenes_incrustadas(std::string_view md,
                                         const std::optional<std::filesystem::path>& assets_dir,
                                         std::string_view prefijo, Warnings& avisos,
                                         std::string_view assets_rel = ASSETS_REL);

// Removes the backslash of "\_" between two word characters, outside code
// spans, fenced code, links and images.
std::string desescapar_guiones_bajos(std::string_view md);

}  // namespace tolvane::postprocess
