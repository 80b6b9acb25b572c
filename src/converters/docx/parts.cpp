// Opening the package and reading the parts that the body walk consults:
// relationships, styles, numbering and notes.
#include <utility>

#include "converters/docx/word_vocabulary.hpp"
#include "converters/docx/omml.hpp"
#include "converters/docx/state.hpp"
#include "ooxml/targets.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = io::xml;

std::string collapse_spaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool in_space = false;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t begin = i;
    char32_t c = text::next_cp(s, i);
    if (text::is_space(c)) {
      in_space = true;
      continue;
    }
    if (in_space && !out.empty()) out += ' ';
    in_space = false;
    out.append(s.substr(begin, i - begin));
  }
  return out;
}

bool is_mono_font(std::string_view font_name) {
  static const text::Regex kMono(
      "courier|consolas|mono|menlo|inconsolata|fira\\s*code|source\\s*code|lucida\\s*console|cascadia",
      text::Regex::kIgnoreCase);
  return kMono.search(font_name).has_value();
}

Conversor::Conversor(const std::filesystem::path& ruta, std::optional<std::filesystem::path> assets_dir,
                     std::string_view assets_rel, std::string_view nombre_base)
    : zip_(std::in_place, ruta), assets_dir_(std::move(assets_dir)), prefijo_(postprocess::slug(nombre_base)) {
  // Any failure below leaves through the destructor of zip_, which closes
  // the package.
  std::size_t b = assets_rel.find_first_not_of('/');
  std::size_t e = assets_rel.find_last_not_of('/');
  if (b != std::string_view::npos) assets_rel_ = assets_rel.substr(b, e - b + 1);
  leer_rels(ooxml::relationships_part("word/document.xml"));
  leer_estilos();
  for_each_child("word/numbering.xml", [&](const xmlNode* n) { numeracion_.read(n); });
  leer_notas();
}

void Conversor::cerrar() { zip_.reset(); }

std::optional<std::string> Conversor::parte(std::string_view nombre) const {
  if (!zip_) return std::nullopt;
  return zip_->read(nombre);
}

// Auxiliary parts are read one element at a time like the body: a part
// inflated to a huge size costs time in proportion, never a tree of it.
template <class Fn>
void Conversor::for_each_child(std::string_view part_name, Fn&& fn) {
  if (!zip_) return;
  auto size = zip_->size_of(part_name);
  if (!size || *size == 0) return;  // missing or empty: no information, no failure
  auto input = zip_->open(part_name);
  if (!input) return;
  io::XmlStreamReader reader(std::move(*input), part_name);
  bool more = reader.next();
  while (more) {
    more = expand_children(reader, 1, fn);
    if (more) more = reader.next();
  }
}

void Conversor::leer_rels(std::string_view nombre) {
  for_each_child(nombre, [&](const xmlNode* c) {
    if (!xml::is(c, PKG_REL, "Relationship")) return;
    Relationship rel;
    rel.target = xml::attr(c, "", "Target").value_or("");
    rel.modo = xml::attr(c, "", "TargetMode").value_or("Internal");
    rels_[xml::attr(c, "", "Id").value_or("")] = std::move(rel);
  });
}

void Conversor::leer_estilos() {
  for_each_child("word/styles.xml", [&](const xmlNode* c) {
    if (!xml::is(c, W, "style")) return;
    Style entry;
    if (const xmlNode* n = xml::child(c, W, "name")) entry.nombre = xml::attr(n, W, "val").value_or("");
    if (const xmlNode* ppr = xml::child(c, W, "pPr"))
      if (const xmlNode* ol = xml::child(ppr, W, "outlineLvl")) entry.outline = entero(xml::attr(ol, W, "val"), -1);
    if (const xmlNode* rpr = xml::child(c, W, "rPr"))
      if (const xmlNode* f = xml::child(rpr, W, "rFonts"))
        entry.mono = is_mono_font(xml::attr(f, W, "ascii").value_or(""));
    estilos_[xml::attr(c, W, "styleId").value_or("")] = std::move(entry);
  });
}

void Conversor::leer_notas() {
  struct NotesPart {
    const char* part_name;
    const char* element_name;
    const char* label;  // what the warning calls them when they are lost
  };
  const NotesPart parts[] = {{"word/footnotes.xml", "footnote", "notas al pie"},
                             {"word/endnotes.xml", "endnote", "notas al final"}};
  for (const auto& [part_name, element_name, label] : parts) {
    const std::string_view element = element_name;
    auto& notes = element == "footnote" ? footnotes_ : endnotes_;
    // A notes part that declares entities of its own is refused as the body
    // would be; the body itself may still be sound, so it is converted
    // without those notes and the warning says they are missing.
    try {
      read_notes(part_name, element, notes);
    } catch (const io::XmlEntitiesError& e) {
      notes.clear();
      advertencias_.push_back(std::string(label) + " no convertidas: " + e.what());
    }
  }
}

void Conversor::read_notes(std::string_view part_name, std::string_view element,
                           std::unordered_map<std::string, std::string>& notes) {
  for_each_child(part_name, [&](const xmlNode* c) {
    if (!xml::is(c, W, element)) return;
    // A space at every text boundary: notes come out as one plain line.
    // Texts and equations are kept apart until the end: next to an
    // equation a "$" of the text must not open or close math.
    std::vector<std::pair<std::string, bool>> parts;  // (text, is an equation)
    bool has_math = false;
    walk_elements(c, [&](const xmlNode* n) {
      if (xml::is(n, W, "t") && !is_omml(n->parent, "r")) {
        parts.emplace_back(xml::text(n), false);
      } else if (is_omml(n, "oMath")) {
        // A note is one line: its equations are inline math.
        Formula f = omml_to_latex(n);
        if (auto w = equation_warning(f); !w.empty()) advertencias_.emplace_back(w);
        if (!f.latex.empty()) parts.emplace_back("$" + f.latex + "$", true);
        has_math = has_math || !f.latex.empty();
      }
      return false;
    });
    std::string joined;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (k) joined += ' ';
      joined += has_math && !parts[k].second ? markdown::escape_dollars(parts[k].first) : parts[k].first;
    }
    std::string note_text = collapse_spaces(joined);
    if (note_text.empty()) return;  // separator notes and notes without text
    notes[xml::attr(c, W, "id").value_or("")] = std::move(note_text);
  });
}

const Style* Conversor::style(const xmlNode* reference) const {
  auto it = estilos_.find(xml::attr(reference, W, "val").value_or(""));
  return it != estilos_.end() ? &it->second : nullptr;
}

}  // namespace tolvane::converters::docx
