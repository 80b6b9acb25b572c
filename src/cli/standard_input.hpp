// One document given on standard input: kept in a private temporary folder
// for the run to read like any file, its format told by --from or by its
// first bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "io/disk.hpp"

namespace tolvane::cli {

// The most standard input may hold: what the largest parts of a document a
// reader takes add up to. A stream past it is refused before the disk fills.
inline constexpr std::uint64_t kMaxStandardInput = 1ull << 30;  // 1 GiB

// The extension (lower case, no dot) that --from names, or an empty text
// when it names no format the program converts.
std::string format_named(std::string_view from);

// The extension a document's bytes show (docx, xlsx, pptx, odt, ods, odp,
// epub, zip, pdf, rtf, html, txt), told from `file`, whose first bytes are
// `head`. Throws std::runtime_error with a Spanish sentence when they tell
// nothing sure.
std::string format_of_content(const std::filesystem::path& file, std::string_view head);

// The document read from `input` to its end, in a private folder of its
// own that goes with this object on every path.
class InputDocument {
 public:
  // Reads at most `limit` bytes; `from` is the extension --from gave (empty:
  // told from the content). Throws std::runtime_error with a Spanish
  // sentence for an empty stream, one past the limit or of no format it can
  // tell; io::WriteError when the temporary folder takes no more.
  InputDocument(platform::File& input, const std::string& from, std::uint64_t limit = kMaxStandardInput);
  // "<folder>/entrada.<extension>".
  const std::filesystem::path& path() const { return path_; }

 private:
  io::PrivateFolder folder_;
  std::filesystem::path path_;
};

}  // namespace tolvane::cli
