// The per-document state of the Word converter and the pieces it passes
// between its stages (package, inline runs, pictures, blocks). Internal to
// the converter: callers use docx_markdown.hpp.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "converters/docx/numbering.hpp"
#include "markdown/escape.hpp"
#include "markdown/table.hpp"
#include "markdown/warning.hpp"
#include "postprocess/conventions.hpp"
#include "io/xml.hpp"
#include "io/zip.hpp"

namespace tolvane::converters::docx {

// ---- Inline pieces -------------------------------------------------------

// The look of a run: compared as a whole when neighbouring text is merged.
struct RunStyle {
  bool bold = false;
  bool italic = false;
  bool mono = false;
  bool operator==(const RunStyle&) const = default;
};

// Text still to be escaped and wrapped, Markdown already formed (a link,
// a picture, a warning comment, a note) that goes out unchanged, or an
// equation's LaTeX, which goes out between dollar signs.
struct Piece {
  enum class Kind { text, raw, equation };
  Kind kind = Kind::text;
  std::string text;
  RunStyle style;
  // An equation Word sets on a line of its own (m:oMathPara).
  bool display = false;
};
using Pieces = std::vector<Piece>;

// Merges neighbouring text of the same look into one emphasis span and
// escapes only what would break the Markdown. With `paragraph` (the text of
// a plain paragraph, which may span lines) an equation set apart, or one
// that is all the paragraph holds, is display math on a line of its own;
// otherwise every equation is inline math.
std::string componer(const Pieces& trozos, bool paragraph = false);
// The character of a w:sym element, "-" for the private-use range of symbol
// fonts, "" when the code is unreadable. Throws SymbolError for a code
// that is no code point.
std::string simbolo(const xmlNode* sym);

class SymbolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether a font name is a monospace one (Courier, Consolas, ... Mono).
bool is_mono_font(std::string_view font_name);

// ---- Blocks --------------------------------------------------------------

// A heading, a list item, a plain paragraph or a table: the kind (and, for
// a list item, its numbering id) decides how the block is joined to the one
// before it.
struct Block {
  enum class Kind { heading, list_item, paragraph, table };
  Kind kind = Kind::paragraph;
  std::string text;
  // The numbering instance (w:numId) of a list item; "" for other kinds.
  std::string num_id = {};

  // Items of one numbering instance in a row form one tight list.
  bool continues_list(const Block& previous) const {
    return kind == Kind::list_item && previous.kind == Kind::list_item && num_id == previous.num_id;
  }
};

// A line with a backslash before a leading heading or block-quote marker
// (the Word converter's rules, markdown::kWord).
inline std::string proteger_inicio(std::string_view linea) {
  return markdown::protect_line_starts(linea, markdown::kWord);
}

// Every run of whitespace replaced by one space, then trimmed.
std::string collapse_spaces(std::string_view s);

// Visits the elements below `root` (not `root` itself) in document order,
// without recursion, until `fn` returns true.
template <class Fn>
void walk_elements(const xmlNode* root, Fn&& fn) {
  const xmlNode* n = root->children;
  while (n != nullptr) {
    if (n->type == XML_ELEMENT_NODE && fn(n)) return;
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != nullptr && n != root && n->next == nullptr) n = n->parent;
    if (n == nullptr || n == root) return;
    n = n->next;
  }
}

// From the reader's current node on, expands each element found at
// `depth` and hands it to `fn`, one subtree at a time (released when
// the reader moves on), until the reader climbs above that depth. Returns
// false when the part has ended.
template <class Fn>
bool expand_children(io::XmlStreamReader& reader, int depth, Fn&& fn) {
  bool more = true;
  while (more && reader.depth() >= depth) {
    if (reader.depth() == depth && reader.node() == io::XmlStreamReader::Node::kElement) {
      fn(static_cast<const xmlNode*>(reader.expand()));
      more = reader.skip();
    } else {
      more = reader.next();
    }
  }
  return more;
}

// ---- Package tables ------------------------------------------------------

struct Relationship {
  std::string target;
  std::string modo = "Internal";
};

struct Style {
  std::string nombre;
  std::int64_t outline = -1;
  bool mono = false;
};

// ---- The conversion state ------------------------------------------------

class Conversor {
 public:
  // Opens the package and reads relationships, styles, numbering and notes.
  // The package is closed again when any of this fails.
  Conversor(const std::filesystem::path& ruta, std::optional<std::filesystem::path> assets_dir,
            std::string_view assets_rel, std::string_view nombre_base);

  // The Markdown text of the whole body.
  std::string convertir();
  // The body read as it streams in, one top-level child at a time.
  std::string convert_stream();
  void cerrar();

  const postprocess::Warnings& advertencias() const { return advertencias_; }
  const std::string& prefijo() const { return prefijo_; }

  // The bytes of a member, or nothing when the package has no such member.
  std::optional<std::string> parte(std::string_view nombre) const;

  // Inline content.
  RunStyle estilo_run(const xmlNode* rpr) const;
  void trozos(const xmlNode* nodo, Pieces& out);
  void run(const xmlNode* r, Pieces& out);
  // One child of a run (text, a break, a picture...), with the run's look.
  void run_child(const xmlNode* c, const RunStyle& style, Pieces& out);
  std::optional<Piece> hipervinculo(const xmlNode* nodo);
  // The equations of an m:oMath (inline) or of an m:oMathPara (set apart).
  void equations(const xmlNode* m, Pieces& out);
  void equation(const xmlNode* omath, bool display, Pieces& out);

  // Pictures.
  std::optional<std::string> imagen_de_dibujo(const xmlNode* nodo);
  std::string guardar_imagen(const std::string& rid, const std::string& alt);
  // Adds a warning and gives its comment for the place of what was lost.
  std::string advertir(std::string texto);

  // Internal links (bookmarks.cpp). A link to a bookmark, as a mark that
  // resolve_links turns into a link or, for a bookmark the document does
  // not have, into its text alone.
  std::string link_to_bookmark(const std::string& name, std::string_view link_text);
  // The pieces from `result` on, the result of a field with instruction
  // `instr`, as one link when the field is a cross-reference to a bookmark
  // (REF with \h, HYPERLINK with \l); left as they are otherwise.
  void link_field(std::string_view instr, std::size_t result, Pieces& pieces);
  // A w:bookmarkStart met in the paragraph being read.
  void note_bookmark(const xmlNode* start);
  // The anchor a Markdown viewer gives a heading of this text, counting
  // the headings before it.
  std::string heading_anchor(std::string_view heading_text);
  // The bookmarks of the paragraph just read, for its block: a heading's
  // anchor takes them, any other block opens with a mark for each.
  void place_bookmarks(Block& block);
  std::string resolve_links(std::string_view joined);

  // Blocks.
  std::optional<int> nivel_titulo(const xmlNode* ppr) const;
  std::optional<Block> parrafo(const xmlNode* p);
  // The paragraph's block, then the blocks of the text boxes it anchors.
  void paragraph_blocks(const xmlNode* p, std::vector<Block>& out);
  std::string tabla(const xmlNode* tbl);
  std::string celda(const xmlNode* tc);
  void bloques(const xmlNode* contenedor, std::vector<Block>& out);
  // The blocks of one child of a container (a paragraph, a table, a
  // content control).
  void child_blocks(const xmlNode* child, std::vector<Block>& out);

 private:
  // Calls fn for each element directly under the root of a part, one at a
  // time; a missing or empty part calls nothing. The whole part is read, so
  // one that is not well-formed fails.
  template <class Fn>
  void for_each_child(std::string_view part_name, Fn&& fn);
  void leer_rels(std::string_view nombre);
  void leer_estilos();
  void leer_notas();
  // The notes (w:footnote or w:endnote elements) of one part, by id.
  void read_notes(std::string_view part_name, std::string_view element,
                  std::unordered_map<std::string, std::string>& notes);
  const Style* style(const xmlNode* reference) const;

  std::optional<io::ZipArchive> zip_;
  std::optional<std::filesystem::path> assets_dir_;
  std::string assets_rel_;
  std::string prefijo_;
  postprocess::Warnings advertencias_;
  std::unordered_map<std::string, Relationship> rels_;
  std::unordered_map<std::string, Style> estilos_;
  Numeracion numeracion_;
  std::unordered_map<std::string, std::string> footnotes_;
  std::unordered_map<std::string, std::string> endnotes_;
  std::unordered_map<std::string, std::string> imagenes_;
  unsigned n_imagen_ = 0;
  struct Bookmarks {
    std::vector<std::string> in_paragraph;  // met in the paragraph being read, or before it
    std::unordered_map<std::string, std::string> on_heading;  // name -> the heading's anchor
    std::unordered_set<std::string> placed;    // names marked at the start of a block
    std::unordered_set<std::string> targeted;  // names some link leads to
    std::unordered_map<std::string, int> slugs;  // heading anchors given, with their repeat count
  } bookmarks_;
  // The text boxes met in the paragraph being read, to follow it.
  std::vector<const xmlNode*> boxes_;
  // Inside a table cell, whose text must stay on one line.
  bool in_cell_ = false;
  // Fonts named on runs repeat endlessly; each is matched once.
  mutable std::unordered_map<std::string, bool> mono_fonts_;
};

}  // namespace tolvane::converters::docx
