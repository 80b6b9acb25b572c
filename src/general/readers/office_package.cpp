#include "general/readers/office_package.hpp"

#include "general/readers/pieces.hpp"

namespace tolvane::general::ooxml {

namespace {

tolvane::ooxml::Warn warner(const ReadOptions& options) {
  return [&options](std::string text) { add_warning(options, std::move(text)); };
}

}  // namespace

std::optional<Part> read_part(const io::ZipArchive& zip, const std::string& name,
                              const ReadOptions& options) {
  return tolvane::ooxml::read_part(zip, name, warner(options));
}

Relationships read_relationships(const io::ZipArchive& zip, const std::string& part,
                                 const ReadOptions& options) {
  return tolvane::ooxml::read_relationships(zip, part, warner(options));
}

std::string main_part(const io::ZipArchive& zip, const std::string& usual,
                      const ReadOptions& options) {
  return tolvane::ooxml::main_part(zip, usual, warner(options));
}

std::string picture(const Relationship& rel, std::string_view alt, const ReadOptions& options,
                    const std::function<std::optional<std::string>(const std::string&)>& read) {
  const std::string shown = one_line(alt);
  if (rel.external) return "![" + shown + "](" + rel.target + ")";
  if (rel.outside) {
    add_warning(options, "una imagen apunta fuera del paquete y se omitió");
    return {};
  }
  if (!options.keep_images) return {};
  const auto bytes = read(rel.target);
  if (!bytes || bytes->empty()) {
    add_warning(options, "una imagen no está en el paquete o está dañada («" + rel.target + "»)");
    return {};
  }
  std::string_view mime = image_mime(rel.target);
  if (mime.empty()) mime = "image/png";
  return data_image(shown, mime, *bytes);
}

}  // namespace tolvane::general::ooxml
