// Pictures: each one becomes a whole file in the asset folder, or a warning
// that the reader can see in its place. Never inline, never shortened.
#include <algorithm>
#include <array>

#include "converters/docx/namespaces.hpp"
#include "converters/docx/state.hpp"
#include "text/files.hpp"
#include "text/unicode.hpp"
#include "text/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = text::xml;

namespace {

constexpr std::array<std::string_view, 11> kExtImagen = {
    ".bmp", ".emf", ".gif", ".jpeg", ".jpg", ".png", ".svg", ".tif", ".tiff", ".webp", ".wmf"};

std::string no_vacio(std::optional<std::string> v) { return v.value_or(""); }

// The member that a picture target names inside the package: relative to
// word/, with every "segment/../" taken out in one pass from the left. The
// result is only ever looked up in the package, never used as a file path.
std::string miembro(std::string_view target) {
  std::size_t b = target.find_first_not_of('/');
  std::string_view resto = b == std::string_view::npos ? std::string_view() : target.substr(b);
  std::string s = resto.starts_with("word/") ? std::string(resto) : "word/" + std::string(resto);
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

std::string nombre_de_archivo(std::string_view target) {
  std::size_t barra = target.rfind('/');
  return std::string(barra == std::string_view::npos ? target : target.substr(barra + 1));
}

// The part from the last dot, when that dot is neither the first nor the
// last character of the name; "" otherwise.
std::string_view extension(std::string_view nombre) {
  std::size_t punto = nombre.rfind('.');
  if (punto == std::string_view::npos || punto == 0 || punto + 1 == nombre.size()) return {};
  return nombre.substr(punto);
}

std::string alternativo(const std::string& alt, std::string_view por_defecto) {
  return alt.empty() ? std::string(por_defecto) : alt;
}

}  // namespace

std::string Conversor::advertir(std::string texto) {
  std::string comentario = markdown::warning_comment(texto);
  advertencias_.push_back(std::move(texto));
  return comentario;
}

std::optional<std::string> Conversor::imagen_de_dibujo(const xmlNode* nodo) {
  std::string alt;
  walk_elements(nodo, [&](const xmlNode* n) {
    if (!xml::is(n, WP, "docPr")) return false;
    alt = no_vacio(xml::attr(n, "", "descr"));
    if (alt.empty()) alt = no_vacio(xml::attr(n, "", "title"));
    if (alt.empty()) alt = no_vacio(xml::attr(n, "", "name"));
    return true;
  });
  alt = collapse_spaces(alt);
  std::replace(alt.begin(), alt.end(), ']', ')');

  std::string rid;
  walk_elements(nodo, [&](const xmlNode* n) {
    if (!xml::is(n, A, "blip")) return false;
    rid = no_vacio(xml::attr(n, R, "embed"));
    if (rid.empty()) rid = no_vacio(xml::attr(n, R, "link"));
    return !rid.empty();
  });
  if (!rid.empty()) return guardar_imagen(rid, alt);

  // The older VML markup: v:imagedata, titled by its own attribute.
  std::string titulo;
  walk_elements(nodo, [&](const xmlNode* n) {
    if (!xml::is(n, V, "imagedata")) return false;
    rid = no_vacio(xml::attr(n, R, "id"));
    if (!rid.empty()) titulo = no_vacio(xml::attr(n, "", "title"));
    return !rid.empty();
  });
  if (!rid.empty()) return guardar_imagen(rid, alt.empty() ? titulo : alt);
  return std::nullopt;  // a text box or a shape: no picture to take
}

std::string Conversor::guardar_imagen(const std::string& rid, const std::string& alt) {
  auto rel = rels_.find(rid);
  if (rel == rels_.end()) return advertir("imagen sin referencia (" + rid + ")");
  const std::string target = rel->second.target;

  if (text::to_lower(rel->second.modo) == "external")
    return "![" + alternativo(alt, "Imagen") + "](" + target + ")";  // linked, never fetched

  if (auto previa = imagenes_.find(rid); previa != imagenes_.end())
    return "![" + alternativo(alt, "Imagen") + "](" + previa->second + ")";

  auto bytes = parte(miembro(target));
  if (!bytes) return advertir("imagen no encontrada dentro del .docx (" + target + ")");

  const std::string archivo = nombre_de_archivo(target);
  std::string ext = text::to_lower(extension(archivo));
  if (std::find(kExtImagen.begin(), kExtImagen.end(), ext) == kExtImagen.end()) ext = ".png";

  if (!assets_dir_)
    return advertir("imagen «" + archivo + "» no extraída: no hay carpeta de salida");

  // The written name is ours (prefix, number, known extension): nothing
  // taken from the package can steer the file out of the asset folder.
  const std::string nombre = postprocess::nombre_imagen(prefijo_, ++n_imagen_, ext);
  const std::filesystem::path carpeta = *assets_dir_ / assets_rel_;
  text::make_dirs(carpeta);
  text::write_file(carpeta / nombre, *bytes);
  const std::string destino = assets_rel_.empty() ? nombre : assets_rel_ + "/" + nombre;
  imagenes_[rid] = destino;

  if (ext == ".emf" || ext == ".wmf")
    advertencias_.push_back(nombre + ": formato " + ext +
                            " de Windows; puede no verse en el visor de Markdown, pero el archivo está completo");

  std::string_view ext_original = extension(archivo);
  return "![" + alternativo(alt, std::string_view(archivo).substr(0, archivo.size() - ext_original.size())) +
         "](" + destino + ")";
}

}  // namespace tolvane::converters::docx
