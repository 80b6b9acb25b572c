// Pictures: each one becomes a whole file in the asset folder, or a warning
// that the reader can see in its place. Never inline, never shortened.
#include <algorithm>
#include <array>

#include "converters/docx/word_vocabulary.hpp"
#include "converters/docx/state.hpp"
#include "converters/docx/text_boxes.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = io::xml;

namespace {

constexpr std::array<std::string_view, 11> kImageExtensions = {
    ".bmp", ".emf", ".gif", ".jpeg", ".jpg", ".png", ".svg", ".tif", ".tiff", ".webp", ".wmf"};

std::string or_empty(std::optional<std::string> v) { return v.value_or(""); }

// The member that a picture target names inside the package: relative to
// word/, with every "segment/../" taken out in one pass from the left. The
// result is only ever looked up in the package, never used as a file path.
std::string member_name(std::string_view target) {
  std::size_t b = target.find_first_not_of('/');
  std::string_view rest = b == std::string_view::npos ? std::string_view() : target.substr(b);
  std::string s = rest.starts_with("word/") ? std::string(rest) : "word/" + std::string(rest);
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t p = s.find_first_not_of('/', pos);
    if (p == std::string::npos) break;
    std::size_t q = s.find('/', p);
    if (q == std::string::npos) break;
    if (s.compare(q, 4, "/../") == 0) {
      out.append(s, pos, p - pos);
      pos = q + 4;
    } else {
      out.append(s, pos, q + 1 - pos);
      pos = q + 1;
    }
  }
  out.append(s, std::min(pos, s.size()));
  return out;
}

std::string file_name(std::string_view target) {
  std::size_t slash = target.rfind('/');
  return std::string(slash == std::string_view::npos ? target : target.substr(slash + 1));
}

// The part from the last dot, when that dot is neither the first nor the
// last character of the name; "" otherwise.
std::string_view extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot);
}

std::string with_fallback(const std::string& alt, std::string_view fallback) {
  return alt.empty() ? std::string(fallback) : alt;
}

}  // namespace

std::string Conversor::advertir(std::string texto) {
  std::string comment = markdown::warning_comment(texto);
  advertencias_.push_back(std::move(texto));
  return comment;
}

std::optional<std::string> Conversor::imagen_de_dibujo(const xmlNode* nodo) {
  std::string alt;
  walk_elements(nodo, [&](const xmlNode* n) {
    if (!xml::is(n, WP, "docPr")) return false;
    alt = or_empty(xml::attr(n, "", "descr"));
    if (alt.empty()) alt = or_empty(xml::attr(n, "", "title"));
    if (alt.empty()) alt = or_empty(xml::attr(n, "", "name"));
    return true;
  });
  alt = collapse_spaces(alt);
  std::replace(alt.begin(), alt.end(), ']', ')');

  // Pictures inside a text box belong to the box's own paragraphs.
  std::string rid;
  walk_elements(nodo, [&](const xmlNode* n) {
    if (!xml::is(n, A, "blip") || inside_text_box(n, nodo)) return false;
    rid = or_empty(xml::attr(n, R, "embed"));
    if (rid.empty()) rid = or_empty(xml::attr(n, R, "link"));
    return !rid.empty();
  });
  if (!rid.empty()) return guardar_imagen(rid, alt);

  // The older VML markup: v:imagedata, titled by its own attribute.
  std::string title;
  walk_elements(nodo, [&](const xmlNode* n) {
    if (!xml::is(n, V, "imagedata") || inside_text_box(n, nodo)) return false;
    rid = or_empty(xml::attr(n, R, "id"));
    if (!rid.empty()) title = or_empty(xml::attr(n, "", "title"));
    return !rid.empty();
  });
  if (!rid.empty()) return guardar_imagen(rid, alt.empty() ? title : alt);
  return std::nullopt;  // a text box or a shape: no picture to take
}

std::string Conversor::guardar_imagen(const std::string& rid, const std::string& alt) {
  auto rel = rels_.find(rid);
  if (rel == rels_.end()) return advertir("imagen sin referencia (" + rid + ")");
  const std::string target = rel->second.target;

  if (text::to_lower(rel->second.modo) == "external")
    return "![" + with_fallback(alt, "Imagen") + "](" + target + ")";  // linked, never fetched

  if (auto earlier = imagenes_.find(rid); earlier != imagenes_.end())
    return "![" + with_fallback(alt, "Imagen") + "](" + earlier->second + ")";

  auto bytes = parte(member_name(target));
  if (!bytes) return advertir("imagen no encontrada dentro del .docx (" + target + ")");

  const std::string file = file_name(target);
  std::string ext = text::to_lower(extension(file));
  if (std::find(kImageExtensions.begin(), kImageExtensions.end(), ext) == kImageExtensions.end()) ext = ".png";

  if (!assets_dir_)
    return advertir("imagen «" + file + "» no extraída: no hay carpeta de salida");

  // The written name is ours (prefix, number, known extension): nothing
  // taken from the package can steer the file out of the asset folder.
  const std::string name = postprocess::image_name(prefijo_, ++n_imagen_, ext);
  const std::filesystem::path folder = *assets_dir_ / assets_rel_;
  io::make_dirs(folder);
  io::write_file(folder / name, *bytes);
  const std::string link_target = assets_rel_.empty() ? name : assets_rel_ + "/" + name;
  imagenes_[rid] = link_target;

  if (ext == ".emf" || ext == ".wmf")
    advertencias_.push_back(name + ": formato " + ext +
                            " de Windows; puede no verse en el visor de Markdown, pero el archivo está completo");

  std::string_view original_ext = extension(file);
  return "![" + with_fallback(alt, std::string_view(file).substr(0, file.size() - original_ext.size())) +
         "](" + link_target + ")";
}

}  // namespace tolvane::converters::docx
