/*
 * Copies a byte stream to a file on disk and names that file after its format. The constructor
 * fills the raw copy while keeping the first bytes aside, settles the extension, then renames the
 * copy to carry it. With no extension given, the saved head decides by signature, and a ZIP
 * signature sends the search back to the file on disk, whose members tell the formats apart. Plain
 * text is the last guess, and a head that fits nothing ends in an exception.
 */
#include "cli/standard_input.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/extensions.hpp"
#include "markdown/numbers.hpp"
#include "text/unicode.hpp"
#include "io/zip.hpp"

namespace tolvane::cli {

namespace fs = std::filesystem;

namespace {

// A head shorter than this is taken as the whole document; one of exactly this size counts as cut.
constexpr std::size_t kHead = 4096;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A ZIP package by what it holds: an Office document by its main part, an
// OpenDocument or an e-book by the type its first member declares.
std::string package_format(const fs::path& file) {
  const io::ZipArchive zip(file);
  if (zip.contains("word/document.xml")) return "docx";
  if (zip.contains("xl/workbook.xml")) return "xlsx";
  if (zip.contains("ppt/presentation.xml")) return "pptx";
  if (zip.contains("mimetype")) {
    const auto type = zip.read("mimetype", 256);
    if (type == "application/vnd.oasis.opendocument.text") return "odt";
    if (type == "application/vnd.oasis.opendocument.spreadsheet") return "ods";
    if (type == "application/vnd.oasis.opendocument.presentation") return "odp";
    if (type == "application/epub+zip") return "epub";
  }
  return "zip";
}

// Text with nothing but printable bytes and valid UTF-8, the last code
// point perhaps cut by the end of the head.
bool looks_like_text(std::string_view head, bool whole) {
  // NUL is valid UTF-8, so the check below would let it through.
  if (head.find('\0') != std::string_view::npos) return false;
  // A code point takes at most four bytes, so a cut one leaves up to three at the end: a head
  // ending in the first two bytes of "€" passes at cut 2.
  for (std::size_t cut = 0; cut < 4 && cut <= head.size(); ++cut) {
    if (text::is_valid_utf8(head.substr(0, head.size() - cut))) return true;
    if (whole) return false;
  }
  return false;
}

}  // namespace

std::string format_named(std::string_view from) {
  // Both ".PDF" and "pdf" come out as "pdf"; the table's entries carry the dot, hence the
  // substr(1) below.
  if (starts_with(from, ".")) from.remove_prefix(1);
  const std::string ext = text::to_lower(std::string(from));
  for (const auto known : engine::SUPPORTED_EXTENSIONS)
    if (known.substr(1) == ext) return ext;
  return {};
}

std::string format_of_content(const fs::path& file, std::string_view head) {
  // PDF and RTF both open with plain ASCII, so their signatures must be tried before the text
  // check, which could accept them.
  if (starts_with(head, "%PDF-")) return "pdf";
  if (starts_with(head, "PK\x03\x04")) {
    try {
      return package_format(file);
    } catch (const io::ZipError&) {
      throw std::runtime_error("la entrada estándar parece un paquete ZIP, pero está dañada");
    }
  }
  if (starts_with(head, "{\\rtf")) return "rtf";
  if (starts_with(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
    throw std::runtime_error(
        "la entrada estándar es un documento de Office antiguo, que puede ser de Word, Excel o "
        "PowerPoint: indica cuál con --from doc, --from xls o --from ppt");
  // ASCII characters in UTF-16 hold NUL bytes, which looks_like_text refuses, so the byte order
  // mark alone settles it as text.
  const bool utf16 = starts_with(head, "\xFF\xFE") || starts_with(head, "\xFE\xFF");
  const bool bom = starts_with(head, "\xEF\xBB\xBF");
  if (utf16 || bom || looks_like_text(head, head.size() < kHead)) {
    const std::string lower = text::to_lower(std::string(head.substr(bom ? 3 : 0)));
    // For a head of nothing but blanks the search gives npos; the min turns that into an empty
    // start, where substr would throw.
    const std::string_view start = std::string_view(lower).substr(std::min(lower.find_first_not_of(" \t\r\n"), lower.size()));
    if (!utf16 && (starts_with(start, "<!doctype html") || starts_with(start, "<html") ||
                   (starts_with(start, "<") && lower.find("<body") != std::string::npos)))
      return "html";
    return "txt";
  }
  throw std::runtime_error(
      "no se reconoce el formato de la entrada estándar: indícalo con --from (docx, pdf, xlsx, html, "
      "txt…)");
}

InputDocument::InputDocument(platform::File& input, const std::string& from, std::uint64_t limit)
    : folder_("entrada") {
  const fs::path raw = folder_.path() / "entrada";
  std::string head;
  {
    // The block ends this handle's life before the file is opened by path or renamed.
    platform::File copy;
    if (const int error = platform::create_new(raw, copy); error != 0)
      throw io::WriteError(error, std::generic_category(),
                             "no se pudo guardar la entrada estándar en la carpeta temporal");
    std::vector<char> buffer(std::size_t{1} << 16);
    std::uint64_t total = 0;
    for (;;) {
      std::size_t got = 0;
      if (const int error = input.read_some(buffer.data(), buffer.size(), got); error != 0)
        throw std::system_error(error, std::generic_category(), "no se pudo leer la entrada estándar");
      if (got == 0) break;
      total += got;
      // Checked before the write, so the copy never grows past the limit; a stream of exactly
      // `limit` bytes is accepted.
      if (total > limit)
        throw std::runtime_error("la entrada estándar pasa del límite de " + markdown::with_thousands(limit) +
                                 " bytes que se admite");
      // A pipe may deliver small pieces, so the head is gathered over several reads: two of 3000
      // bytes give it 3000 and then 1096.
      if (head.size() < kHead) head.append(buffer.data(), std::min(got, kHead - head.size()));
      if (const int error = copy.write_all(std::string_view(buffer.data(), got)); error != 0)
        throw io::WriteError(error, std::generic_category(),
                               "no se pudo guardar la entrada estándar en la carpeta temporal");
    }
    if (total == 0) throw std::runtime_error("la entrada estándar está vacía: no hay nada que convertir");
    // Closed by hand so that an error which shows only at closing is reported.
    if (const int error = copy.close(); error != 0)
      throw io::WriteError(error, std::generic_category(),
                             "no se pudo guardar la entrada estándar en la carpeta temporal");
  }
  // A given extension wins without a look at the content.
  const std::string ext = from.empty() ? format_of_content(raw, head) : from;
  path_ = folder_.path() / ("entrada." + ext);
  fs::rename(raw, path_);
}

}  // namespace tolvane::cli
