// Which files a folder contributes to the queue, and how a file name splits
// into stem and extension.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tolvane::engine {

// The extensions that admit a file found inside an added folder, lower case
// with the leading dot. Files named one by one are accepted whatever their
// extension; the routing decides what converts each.
inline constexpr std::array<std::string_view, 32> SUPPORTED_EXTENSIONS = {
    ".pdf",  ".docx", ".xlsx", ".xlsm", ".bmp",  ".csv", ".doc",  ".epub",
    ".flac", ".gif",  ".htm",  ".html", ".ipynb", ".jpeg", ".jpg", ".json",
    ".m4a",  ".mp3",  ".msg",  ".ogg",  ".png",  ".ppt",  ".pptx", ".tif",
    ".tiff", ".tsv",  ".txt",  ".wav",  ".webp", ".xls",  ".xml",  ".zip",
};

// The extension of a file name as written: from its last dot on, when that
// dot is neither the first nor the last character of the name ("" when there
// is no such dot). ".bashrc" and "nota." have none.
std::string_view extension_of(std::string_view name);

// The name without its extension (the whole name when it has none).
std::string_view stem_of(std::string_view name);

// The extension in lower case, as extensions are compared.
std::string lower_extension(std::string_view name);

// True when the name's extension is one of SUPPORTED_EXTENSIONS.
bool has_supported_extension(std::string_view name);

}  // namespace tolvane::engine
