// Which files a folder contributes to the queue.
#pragma once

#include <array>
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

// True when the name's extension (text/names.hpp), in lower case, is one of
// SUPPORTED_EXTENSIONS.
bool has_supported_extension(std::string_view name);

}  // namespace tolvane::engine
