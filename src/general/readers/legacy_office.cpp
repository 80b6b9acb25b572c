// Word 97–2003 documents (.doc), PowerPoint 97–2003 presentations (.ppt),
// OpenDocument files (.odt, .ods, .odp) and RTF: LibreOffice turns them into
// .docx, .xlsx and .pptx, and those go through our own converters and
// readers, so that such a document gets the same headings, list numbers and
// literal tables as a Word one.
#include <memory>
#include <string>
#include <string_view>

#include "converters/docx/docx_markdown.hpp"
#include "converters/xlsx/xlsx_markdown.hpp"
#include "general/readers/pieces.hpp"
#include "general/services/libreoffice.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"

namespace tolvane::general {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAssets = "assets";

// The Word converter links the pictures it wrote ("![alt](assets/x.png)");
// the general converter hands pictures on inline, so each link to a file
// of `folder`/assets becomes a data image with that file's bytes. Without
// keep_images the picture is left out and its text stays.
std::string inline_pictures(const std::string& md, const fs::path& folder, bool keep_images) {
  const std::string prefix = std::string(kAssets) + "/";
  std::string out;
  std::size_t copied = 0;
  for (std::size_t pos = md.find("!["); pos != std::string::npos; pos = md.find("![", pos + 2)) {
    const std::size_t close = md.find("](", pos + 2);
    if (close == std::string::npos) break;
    const std::string_view alt = std::string_view(md).substr(pos + 2, close - pos - 2);
    if (alt.find_first_of("]\n") != std::string_view::npos) continue;
    const std::size_t end = md.find(')', close + 2);
    if (end == std::string::npos) break;
    const std::string_view target = std::string_view(md).substr(close + 2, end - close - 2);
    if (!target.starts_with(prefix)) continue;
    const std::string_view name = target.substr(prefix.size());
    // Only the plain names the converter gives its pictures.
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos || name.starts_with(".")) continue;
    const fs::path file = folder / kAssets / std::string(name);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    out.append(md, copied, pos - copied);
    if (keep_images) {
      std::string_view mime = image_mime(name);
      if (mime.empty()) mime = "image/png";
      out += data_image(alt, mime, io::read_file(file));
    } else {
      out += alt;
    }
    copied = end + 1;
    pos = end - 1;
  }
  out.append(md, copied, std::string::npos);
  return out;
}

}  // namespace

namespace {

// The file's conversion, to the format the format table gives `extension`:
// the one the run's batch made ahead, else one of its own.
std::unique_ptr<OfficeConversion> convert(const fs::path& path, const ReadOptions& options, const OfficeSetup& setup,
                                          std::string_view extension, std::string_view component) {
  // Once LibreOffice is known to run, the log says (once) when it runs
  // without its sandbox.
  const auto tell = [&] {
    if (const auto notice = office_sandbox_notice()) inform(options, *notice);
  };
  if (options.office != nullptr)
    if (auto done = options.office->take(path)) {
      tell();
      return done;
    }
  const auto office = find_office(setup.lookup);
  if (!office) throw std::runtime_error(office_missing_message(extension, component));
  tell();
  return std::make_unique<OfficeConversion>(*office, path, office_target_format(extension), setup.limit);
}

}  // namespace

namespace {

constexpr std::string_view kWriter = "libreoffice-writer-nogui";
constexpr std::string_view kImpress = "libreoffice-impress-nogui";
constexpr std::string_view kCalc = "libreoffice-calc-nogui";

std::string through_word_converter(const fs::path& path, const ReadOptions& options, const OfficeSetup& setup,
                                   std::string_view extension) {
  const auto conversion = convert(path, options, setup, extension, kWriter);
  const fs::path pictures = conversion->scratch();
  postprocess::ConversionResult result =
      converters::docx_to_markdown(conversion->output(), pictures, kAssets, io::path_text(path.stem()));
  for (std::string& warning : result.avisos) add_warning(options, std::move(warning));
  return inline_pictures(result.text, pictures, options.keep_images);
}

std::string through_presentation_reader(const fs::path& path, const ReadOptions& options,
                                        const OfficeSetup& setup, std::string_view extension) {
  const auto conversion = convert(path, options, setup, extension, kImpress);
  return read_pptx(conversion->output(), options);
}

}  // namespace

std::string read_doc_with(const fs::path& path, const ReadOptions& options, const OfficeSetup& setup) {
  return through_word_converter(path, options, setup, ".doc");
}

std::string read_ppt_with(const fs::path& path, const ReadOptions& options, const OfficeSetup& setup) {
  return through_presentation_reader(path, options, setup, ".ppt");
}

std::string read_doc(const fs::path& path, const ReadOptions& options) {
  return read_doc_with(path, options, OfficeSetup{});
}

std::string read_ppt(const fs::path& path, const ReadOptions& options) {
  return read_ppt_with(path, options, OfficeSetup{});
}

std::string read_odt(const fs::path& path, const ReadOptions& options) {
  return through_word_converter(path, options, OfficeSetup{}, ".odt");
}

std::string read_rtf(const fs::path& path, const ReadOptions& options) {
  return through_word_converter(path, options, OfficeSetup{}, ".rtf");
}

std::string read_odp(const fs::path& path, const ReadOptions& options) {
  return through_presentation_reader(path, options, OfficeSetup{}, ".odp");
}

std::string read_ods(const fs::path& path, const ReadOptions& options) {
  const auto conversion = convert(path, options, OfficeSetup{}, ".ods", kCalc);
  postprocess::ConversionResult result = converters::xlsx_to_markdown(conversion->output());
  for (std::string& warning : result.avisos) add_warning(options, std::move(warning));
  return result.text;
}

}  // namespace tolvane::general
