// Blocks: headings from Word's styles and outline levels, list items from
// the numbering model, plain paragraphs, tables; and the body joined into
// one Markdown text.
#include <algorithm>

#include "converters/docx/deep_nesting.hpp"
#include "converters/docx/docx_markdown.hpp"
#include "converters/docx/word_vocabulary.hpp"
#include "converters/docx/state.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = io::xml;

namespace {

constexpr std::string_view kMergedCellsWarning =
    "tabla con celdas combinadas: se repartieron en columnas sueltas, revisa el original si el reparto importa";
constexpr std::string_view kNestedTableWarning = "tabla anidada dentro de una celda: aplanada a texto";

// Word never nests lists deeper than nine levels (0 to 8); a larger level
// number is indented as the deepest one rather than by thousands of spaces.
constexpr std::int64_t kMaxListLevel = 8;
// A span is at most this many grid columns: a hostile w:gridSpan must not
// make one row billions of cells long.
constexpr std::int64_t kMaxSpan = 1000;

const text::Regex& heading_style_re() {
  static const text::Regex re("^(?:heading|t[ií]tulo|encabezado)\\s*([1-9])$", text::Regex::kIgnoreCase);
  return re;
}

const text::Regex& title_style_re() {
  static const text::Regex re("^(?:title|t[ií]tulo)$", text::Regex::kIgnoreCase);
  return re;
}

std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t k = s.find(sep, pos);
    out.push_back(s.substr(pos, k == std::string_view::npos ? std::string_view::npos : k - pos));
    if (k == std::string_view::npos) return out;
    pos = k + sep.size();
  }
}

// Every run of whitespace that holds a line break (of any kind the cleaner
// knows: a separator left in a cell would split the table row there) becomes
// " <br> ", so the cell stays on one line.
std::string one_line(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  markdown::append_cell_text<markdown::kUnescapedCell>(out, s);
  return std::string(text::trim(out));
}

void join(std::string& out, const std::vector<std::string>& parts, std::string_view sep) {
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += sep;
    out += parts[k];
  }
}

}  // namespace

std::optional<int> Conversor::nivel_titulo(const xmlNode* ppr) const {
  if (ppr == nullptr) return std::nullopt;
  if (const xmlNode* ps = xml::child(ppr, W, "pStyle")) {
    if (const Style* found = style(ps)) {
      std::string_view name = text::trim(found->nombre);
      if (auto m = heading_style_re().match_at(name, 0)) {
        int digit = m->group(name, 1)[0] - '0';
        if (digit <= 6) return digit;
      }
      if (title_style_re().match_at(name, 0)) return 1;
      if (found->outline >= 0 && found->outline <= 5) return static_cast<int>(found->outline) + 1;
    }
  }
  if (const xmlNode* ol = xml::child(ppr, W, "outlineLvl")) {
    std::int64_t v = entero(xml::attr(ol, W, "val"), -1);
    if (v >= 0 && v <= 5) return static_cast<int>(v) + 1;
  }
  return std::nullopt;
}

std::optional<Block> Conversor::parrafo(const xmlNode* p) {
  const xmlNode* ppr = xml::child(p, W, "pPr");
  Pieces t;
  trozos(p, t);
  const std::string composed = componer(t);
  if (text::is_blank(composed)) return std::nullopt;  // no block, no count advanced

  if (auto level = nivel_titulo(ppr))
    return Block{Block::Kind::heading,
                 std::string(static_cast<std::size_t>(*level), '#') + " " + collapse_spaces(composed)};

  if (const xmlNode* numpr = ppr != nullptr ? xml::child(ppr, W, "numPr") : nullptr) {
    std::string id;
    if (const xmlNode* n = xml::child(numpr, W, "numId")) id = xml::attr(n, W, "val").value_or("");
    const xmlNode* il = xml::child(numpr, W, "ilvl");
    std::int64_t level = entero(il != nullptr ? xml::attr(il, W, "val") : std::nullopt, 0);
    if (!id.empty() && id != "0") {  // numId 0 is Word's "numbering off"
      std::string marker = numeracion_.siguiente(id, level);
      std::string line(static_cast<std::size_t>(2 * std::clamp<std::int64_t>(level, 0, kMaxListLevel)), ' ');
      line += marker;
      line += collapse_spaces(composed);
      return Block{Block::Kind::list_item, std::move(line), id};
    }
  }

  // A plain paragraph may set its equations apart as display math; in a
  // table cell the text must stay on one line, so they stay inline there.
  const bool has_equations =
      !in_cell_ && std::any_of(t.begin(), t.end(), [](const Piece& x) { return x.kind == Piece::Kind::equation; });
  const std::string paragraph_text = has_equations ? componer(t, true) : std::string();
  std::string out;
  const auto lines = split(has_equations ? paragraph_text : composed, "\n");
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) out += '\n';
    out += text::trim(proteger_inicio(lines[k]));
  }
  return Block{Block::Kind::paragraph, std::string(text::trim(out))};
}

std::string Conversor::celda(const xmlNode* tc) {
  const bool saved = in_cell_;
  in_cell_ = true;
  struct Restore {
    bool& v;
    bool saved;
    ~Restore() { v = saved; }
  } restore{in_cell_, saved};
  std::vector<std::string> parts;
  for (const xmlNode* c = tc->children; c != nullptr; c = c->next) {
    if (xml::is(c, W, "p")) {
      // A text box in a cell stays in the cell, after its paragraph.
      std::vector<Block> blocks;
      paragraph_blocks(c, blocks);
      for (Block& b : blocks) parts.push_back(std::move(b.text));
    } else if (xml::is(c, W, "altChunk")) {
      parts.push_back(advertir(std::string(kAltChunkWarning)));
    } else if (xml::is(c, W, "subDoc")) {
      parts.push_back(advertir(std::string(kSubDocWarning)));
    } else if (xml::is(c, W, "tbl")) {
      advertencias_.emplace_back(kNestedTableWarning);
      for (const xmlNode* tr = c->children; tr != nullptr; tr = tr->next) {
        if (!xml::is(tr, W, "tr")) continue;
        std::vector<std::string> texts;
        for (const xmlNode* sub = tr->children; sub != nullptr; sub = sub->next) {
          if (!xml::is(sub, W, "tc")) continue;
          std::string t = celda(sub);
          if (!t.empty()) texts.push_back(std::move(t));
        }
        std::string row;
        join(row, texts, " — ");
        parts.push_back(std::move(row));
      }
    }
  }
  std::vector<std::string> kept;
  for (const std::string& p : parts)
    if (std::string_view t = text::trim(p); !t.empty()) kept.emplace_back(t);
  std::string joined;
  join(joined, kept, " <br> ");
  return one_line(joined);
}

std::string Conversor::tabla(const xmlNode* tbl) {
  std::vector<std::vector<std::string>> rows;
  bool merged = false;
  for (const xmlNode* tr = tbl->children; tr != nullptr; tr = tr->next) {
    if (!xml::is(tr, W, "tr")) continue;
    std::vector<std::string> row;
    for (const xmlNode* tc = tr->children; tc != nullptr; tc = tc->next) {
      if (!xml::is(tc, W, "tc")) continue;
      row.push_back(celda(tc));
      const xmlNode* tcpr = xml::child(tc, W, "tcPr");
      if (tcpr == nullptr) continue;
      if (const xmlNode* vm = xml::child(tcpr, W, "vMerge")) {
        std::string val = xml::attr(vm, W, "val").value_or("");
        if (val.empty()) val = "continue";
        if (val != "restart") merged = true;
      }
      const xmlNode* gs = xml::child(tcpr, W, "gridSpan");
      std::int64_t span = entero(gs != nullptr ? xml::attr(gs, W, "val") : std::nullopt, 1);
      if (span > 1) {
        merged = true;
        row.resize(row.size() + static_cast<std::size_t>(std::min(span, kMaxSpan) - 1));
      }
    }
    if (std::any_of(row.begin(), row.end(), [](const std::string& c) { return !text::is_blank(c); }))
      rows.push_back(std::move(row));
  }
  if (rows.empty()) return "";

  std::size_t columns = 0;
  for (const auto& f : rows) columns = std::max(columns, f.size());
  if (columns < 2) {
    // One column is no table: its cells read as paragraphs.
    std::vector<std::string> texts;
    for (const auto& f : rows)
      if (!text::is_blank(f[0])) texts.push_back(f[0]);
    std::string out;
    join(out, texts, "\n\n");
    return out;
  }
  for (auto& f : rows) {
    f.resize(columns);
    for (auto& c : f) c = c.empty() ? std::string(" ") : markdown::escape_bars(c);
  }
  std::string out;
  if (merged) out = advertir(std::string(kMergedCellsWarning)) + "\n";
  out += markdown::table(rows);
  return out;
}

void Conversor::paragraph_blocks(const xmlNode* p, std::vector<Block>& out) {
  // Boxes of a box's paragraphs follow those paragraphs, not this one.
  std::vector<const xmlNode*> outer;
  outer.swap(boxes_);
  std::optional<Block> block = parrafo(p);
  if (block) {
    // In a cell a heading is only text: no anchor of its own.
    if (in_cell_ && block->kind == Block::Kind::heading) block->kind = Block::Kind::paragraph;
    place_bookmarks(*block);
  }
  std::vector<const xmlNode*> mine;
  mine.swap(boxes_);
  boxes_ = std::move(outer);
  if (block) out.push_back(std::move(*block));
  for (const xmlNode* box : mine) bloques(box, out);
}

void Conversor::child_blocks(const xmlNode* c, std::vector<Block>& out) {
  if (xml::is(c, W, "p")) {
    paragraph_blocks(c, out);
  } else if (xml::is(c, W, "tbl")) {
    if (std::string t = tabla(c); !t.empty()) out.push_back(Block{Block::Kind::table, std::move(t)});
  } else if (xml::is(c, W, "sdt")) {
    if (const xmlNode* content = xml::child(c, W, "sdtContent")) bloques(content, out);
  } else if (xml::is(c, W, "bookmarkStart")) {
    note_bookmark(c);  // between paragraphs: it marks the next one
  } else if (xml::is(c, W, "altChunk")) {
    out.push_back(Block{Block::Kind::paragraph, advertir(std::string(kAltChunkWarning))});
  } else if (xml::is(c, W, "subDoc")) {
    out.push_back(Block{Block::Kind::paragraph, advertir(std::string(kSubDocWarning))});
  }
  // Section properties and everything else: nothing.
}

void Conversor::bloques(const xmlNode* contenedor, std::vector<Block>& out) {
  for (const xmlNode* c = contenedor->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) child_blocks(c, out);
}

namespace {

// Joins the blocks of the body as they come: items of one numbering
// instance in a row on consecutive lines, everything else apart.
class Joiner {
 public:
  void add(std::vector<Block>& blocks) {
    for (Block& b : blocks) {
      if (!first_) joined_ += b.continues_list(previous_) ? "\n" : "\n\n";
      first_ = false;
      joined_ += b.text;
      previous_.kind = b.kind;
      previous_.num_id = std::move(b.num_id);
    }
    blocks.clear();
  }

  const std::string& joined() const { return joined_; }

  // Spaces and tabs before a line break go; more than one empty line in a
  // row becomes one.
  static std::string tidy(std::string_view joined) {
    std::string out;
    out.reserve(joined.size());
    for (char c : joined) {
      if (c == '\n') {
        while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
        if (out.size() >= 2 && out.ends_with("\n\n")) continue;
      }
      out += c;
    }
    return std::string(text::trim(out));
  }

 private:
  std::string joined_;
  Block previous_;  // only its kind and numbering instance: its text is already out
  bool first_ = true;
};

}  // namespace

std::string Conversor::convertir() {
  // What the body walk changes, kept to start again from if the part has to
  // be read a second time.
  const Numeracion numbering = numeracion_;
  const postprocess::Warnings warnings = advertencias_;
  const auto pictures = imagenes_;
  const unsigned n_pictures = n_imagen_;
  const Bookmarks bookmarks = bookmarks_;
  try {
    return convert_stream();
  } catch (const io::XmlError&) {
    // Read whole only up to the size a tree may have; a larger part keeps
    // the parser's failure.
    std::optional<std::string> bytes;
    try {
      if (zip_) bytes = zip_->read("word/document.xml", io::kMaxTreeBytes);
    } catch (const std::exception&) {
      bytes.reset();
    }
    if (!bytes || nesting_depth(*bytes) <= kMaxNesting) throw;
    // Nested past what the parser takes: the part is read again, whole,
    // with its deepest tags taken out. Pictures are written again under
    // the same names.
    numeracion_ = numbering;
    advertencias_ = warnings;
    imagenes_ = pictures;
    n_imagen_ = n_pictures;
    bookmarks_ = bookmarks;
    boxes_.clear();
    advertencias_.emplace_back(kDeepNestingWarning);
    const auto doc = io::XmlDocument::parse(flatten_deep(*bytes), "word/document.xml");
    const xmlNode* body = xml::child(doc.root(), W, "body");
    if (body == nullptr) throw std::runtime_error("el .docx no tiene cuerpo");
    Joiner joiner;
    std::vector<Block> blocks;
    for (const xmlNode* c = body->children; c != nullptr; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      child_blocks(c, blocks);
      joiner.add(blocks);
    }
    return Joiner::tidy(resolve_links(joiner.joined()));
  }
}

std::string Conversor::convert_stream() {
  auto input = zip_ ? zip_->open("word/document.xml") : std::nullopt;
  if (!input) throw std::runtime_error("el .docx no contiene word/document.xml");

  // The body is read one top-level child at a time: a long document never
  // stands whole in memory as a tree, and the rest of the part is still
  // read to its end, so a part that is not well-formed fails as a whole.
  io::XmlStreamReader reader(std::move(*input), "word/document.xml");
  using Node = io::XmlStreamReader::Node;
  Joiner joiner;
  std::vector<Block> blocks;
  bool found_body = false;
  bool more = reader.next();
  while (more) {
    if (found_body || reader.node() != Node::kElement || reader.depth() != 1 || !reader.is(W, "body")) {
      more = reader.next();
      continue;
    }
    found_body = true;
    const bool empty = reader.is_empty_element();
    more = reader.next();
    if (!empty && more) more = expand_children(reader, 2, [&](const xmlNode* child) {
      child_blocks(child, blocks);
      joiner.add(blocks);
    });
  }
  if (!found_body) throw std::runtime_error("el .docx no tiene cuerpo");
  return Joiner::tidy(resolve_links(joiner.joined()));
}

}  // namespace tolvane::converters::docx
