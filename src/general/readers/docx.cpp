// Word documents (.docx), read leniently. The general converter reads a
// .docx only when the Word converter has failed on it or found no text, so
// this reading keeps to what survives damage: the text of the body with
// headings from style names, list paragraphs as "- " items, tables and
// pictures. The numbering, style and notes parts are never needed to get
// the text out: a damaged one is done without.
#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "converters/docx/deep_nesting.hpp"
#include "converters/docx/docx_markdown.hpp"
#include "converters/docx/omml.hpp"
#include "converters/docx/text_boxes.hpp"
#include "general/readers/pieces.hpp"
#include "general/readers/office_package.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"
#include "io/zip.hpp"

namespace tolvane::general {

namespace {

using ooxml::Vocab;

struct Style {
  std::string name;
  int outline = -1;
  bool list = false;  // the style itself numbers its paragraphs
};

// Heading styles by name ("heading 2", "Título 3", "Encabezado 1") and the
// document title; the ids of Spanish Word's built-in styles drop the accent
// ("Ttulo1"), which matters when the style part is lost and only ids are left.
const text::Regex& heading_name() {
  static const text::Regex re("^(?:heading|t[ií]?tulo|encabezado)\\s*([1-9])$", text::Regex::kIgnoreCase);
  return re;
}
const text::Regex& title_name() {
  static const text::Regex re("^(?:title|t[ií]?tulo)$", text::Regex::kIgnoreCase);
  return re;
}

int int_attr(const xmlNode* n, int fallback) {
  if (n == nullptr) return fallback;
  const auto v = ooxml::attr(n, Vocab::kWord, "val");
  if (!v) return fallback;
  try {
    return std::stoi(*v);
  } catch (const std::exception&) {
    return fallback;
  }
}

std::string val(const xmlNode* n) {
  return n == nullptr ? std::string() : ooxml::attr(n, Vocab::kWord, "val").value_or("");
}

// A body block and how it joins the one before: list items of one list sit
// on consecutive lines, everything else is separated by an empty line.
struct Block {
  std::string text;
  bool list_item = false;
};

class DocxReader {
 public:
  DocxReader(const io::ZipArchive& zip, std::string name, const ReadOptions& options)
      : zip_(zip), name_(std::move(name)), options_(options) {}

  std::string markdown() {
    main_ = ooxml::main_part(zip_, "word/document.xml", options_);
    // A part nested deeper than the parser takes would be cut short where
    // the nesting begins: it is read with its deepest tags taken out.
    std::optional<io::XmlDocument> flattened = read_flattened();
    std::optional<ooxml::Part> document;
    if (!flattened) document = ooxml::read_part(zip_, main_, options_);
    if (!flattened && !document)
      throw std::runtime_error("«" + name_ + "» no tiene el texto de un documento de Word o está dañado");
    const xmlNode* root = flattened ? flattened->root() : document->root();
    rels_ = ooxml::read_relationships(zip_, main_, options_);
    read_styles();
    read_numbering();
    const xmlNode* body = ooxml::child(root, Vocab::kWord, "body");
    if (body == nullptr) body = root;
    std::vector<Block> blocks;
    add_blocks(body, blocks);
    if (numbered_lists_)
      add_warning(options_, "lectura simplificada: las listas numeradas se escribieron como viñetas, sin sus números");
    std::string out;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      if (k > 0) out += blocks[k].list_item && blocks[k - 1].list_item ? "\n" : "\n\n";
      out += blocks[k].text;
    }
    return out;
  }

 private:
  // The main part parsed with the tags nested past kMaxNesting taken out;
  // nothing when it nests no deeper than that or does not parse even so.
  std::optional<io::XmlDocument> read_flattened() {
    std::optional<std::string> bytes;
    try {
      bytes = zip_.read(main_, io::kMaxTreeBytes);
    } catch (const std::exception&) {
      return std::nullopt;  // damaged or too large: the usual reading says so
    }
    if (!bytes || converters::docx::nesting_depth(*bytes) <= converters::docx::kMaxNesting) return std::nullopt;
    try {
      auto doc = io::XmlDocument::parse(converters::docx::flatten_deep(*bytes), main_);
      add_warning(options_, std::string(converters::docx::kDeepNestingWarning));
      return doc;
    } catch (const io::XmlError&) {
      return std::nullopt;  // damaged as well: the repairing reading takes it
    }
  }

  // ---- Auxiliary parts ----------------------------------------------------

  // An auxiliary part beside the main one ("word/styles.xml").
  std::string beside_main(std::string_view file) const { return ooxml::resolve(main_, file); }

  void read_styles() {
    const auto part = ooxml::read_part(zip_, beside_main("styles.xml"), options_);
    if (!part) return;
    for (xmlNode* s = part->root()->children; s != nullptr; s = s->next) {
      if (!ooxml::is(s, Vocab::kWord, "style")) continue;
      const auto id = ooxml::attr(s, Vocab::kWord, "styleId");
      if (!id) continue;
      Style style;
      style.name = std::string(text::trim(val(ooxml::child(s, Vocab::kWord, "name"))));
      if (const xmlNode* ppr = ooxml::child(s, Vocab::kWord, "pPr")) {
        style.outline = int_attr(ooxml::child(ppr, Vocab::kWord, "outlineLvl"), -1);
        if (const xmlNode* num = ooxml::child(ppr, Vocab::kWord, "numPr")) {
          const std::string num_id = val(ooxml::child(num, Vocab::kWord, "numId"));
          style.list = !num_id.empty() && num_id != "0";
        }
      }
      styles_.emplace(*id, std::move(style));
    }
    styles_read_ = true;
  }

  // Only to tell bullets from numbers, so that the loss of the numbers can
  // be reported; a numbering part that cannot be read makes every list
  // count as numbered.
  void read_numbering() {
    const auto part = ooxml::read_part(zip_, beside_main("numbering.xml"), options_);
    if (!part) return;
    std::map<std::string, std::map<int, std::string>> formats;  // abstract id -> level -> format
    for (xmlNode* a = part->root()->children; a != nullptr; a = a->next) {
      if (!ooxml::is(a, Vocab::kWord, "abstractNum")) continue;
      auto& levels = formats[ooxml::attr(a, Vocab::kWord, "abstractNumId").value_or("")];
      for (xmlNode* l = a->children; l != nullptr; l = l->next)
        if (ooxml::is(l, Vocab::kWord, "lvl"))
          levels[std::atoi(ooxml::attr(l, Vocab::kWord, "ilvl").value_or("0").c_str())] =
              val(ooxml::child(l, Vocab::kWord, "numFmt"));
    }
    for (xmlNode* n = part->root()->children; n != nullptr; n = n->next) {
      if (!ooxml::is(n, Vocab::kWord, "num")) continue;
      const auto id = ooxml::attr(n, Vocab::kWord, "numId");
      const auto it = formats.find(val(ooxml::child(n, Vocab::kWord, "abstractNumId")));
      if (id && it != formats.end()) list_formats_[*id] = it->second;
    }
  }

  bool is_bullet(const std::string& num_id, int level) const {
    const auto it = list_formats_.find(num_id);
    if (it == list_formats_.end()) return false;
    const auto lvl = it->second.find(level);
    return lvl != it->second.end() && (lvl->second == "bullet" || lvl->second == "none");
  }

  // ---- Blocks ---------------------------------------------------------------

  void add_blocks(const xmlNode* container, std::vector<Block>& blocks) {
    for (const xmlNode* n = container->children; n != nullptr; n = n->next) {
      if (ooxml::is(n, Vocab::kWord, "p")) {
        paragraph_blocks(n, blocks);
      } else if (ooxml::is(n, Vocab::kWord, "tbl")) {
        std::string t = table(n);
        if (!t.empty()) blocks.push_back({std::move(t)});
      } else if (ooxml::is(n, Vocab::kWord, "sdt")) {
        if (const xmlNode* content = ooxml::child(n, Vocab::kWord, "sdtContent")) add_blocks(content, blocks);
      } else if (ooxml::is(n, Vocab::kWord, "customXml")) {
        add_blocks(n, blocks);
      } else {
        warn_if_pointed_at(n);
      }
    }
  }

  // Content the document only points at (another format's chunk, a
  // subdocument) is not converted: the warning says so, once per kind.
  void warn_if_pointed_at(const xmlNode* n) {
    if (ooxml::is(n, Vocab::kWord, "altChunk") && !alt_chunk_warned_) {
      alt_chunk_warned_ = true;
      add_warning(options_, std::string(converters::kAltChunkWarning));
    } else if (ooxml::is(n, Vocab::kWord, "subDoc") && !sub_doc_warned_) {
      sub_doc_warned_ = true;
      add_warning(options_, std::string(converters::kSubDocWarning));
    }
  }

  std::optional<int> heading_level(const xmlNode* ppr) const {
    if (ppr == nullptr) return std::nullopt;
    if (const xmlNode* ps = ooxml::child(ppr, Vocab::kWord, "pStyle")) {
      const std::string id = val(ps);
      const auto it = styles_.find(id);
      // Without the style part, the id is all there is to go by.
      const std::string name = it != styles_.end() ? it->second.name : (styles_read_ ? "" : id);
      if (auto m = heading_name().search(name)) {
        const int level = name[m->offsets[2]] - '0';
        if (level <= 6) return level;
      } else if (title_name().full_match(name)) {
        return 1;
      }
      if (it != styles_.end() && it->second.outline >= 0 && it->second.outline <= 5)
        return it->second.outline + 1;
    }
    const int outline = int_attr(ooxml::child(ppr, Vocab::kWord, "outlineLvl"), -1);
    if (outline >= 0 && outline <= 5) return outline + 1;
    return std::nullopt;
  }

  // The paragraph's block, then the blocks of the text boxes it anchors
  // (those of a box's own paragraphs follow them).
  void paragraph_blocks(const xmlNode* p, std::vector<Block>& blocks) {
    std::vector<const xmlNode*> outer;
    outer.swap(boxes_);
    std::optional<Block> block = paragraph(p);
    std::vector<const xmlNode*> mine;
    mine.swap(boxes_);
    boxes_ = std::move(outer);
    if (block) blocks.push_back(std::move(*block));
    for (const xmlNode* box : mine) add_blocks(box, blocks);
  }

  std::optional<Block> paragraph(const xmlNode* p) {
    const xmlNode* ppr = ooxml::child(p, Vocab::kWord, "pPr");
    const auto heading = heading_level(ppr);
    std::string num_id;
    int level = 0;
    if (const xmlNode* num = ooxml::child(ppr, Vocab::kWord, "numPr")) {
      num_id = val(ooxml::child(num, Vocab::kWord, "numId"));
      level = std::max(0, int_attr(ooxml::child(num, Vocab::kWord, "ilvl"), 0));
    } else if (const xmlNode* ps = ooxml::child(ppr, Vocab::kWord, "pStyle")) {
      const auto it = styles_.find(val(ps));
      if (it != styles_.end() && it->second.list) num_id = "estilo";
    }
    const bool item = !num_id.empty() && num_id != "0";
    // Headings and list items are one line: their equations stay inline.
    const std::string content = inline_text(p, !heading && !item);
    if (text::is_blank(content)) return std::nullopt;
    if (heading) return Block{std::string(static_cast<std::size_t>(*heading), '#') + " " + one_line(content)};
    if (item) {
      if (!is_bullet(num_id, level)) numbered_lists_ = true;
      return Block{std::string(2 * static_cast<std::size_t>(std::min(level, 8)), ' ') + "- " + one_line(content),
                   true};
    }
    std::string lines;
    text::for_each_line(content, [&](std::string_view line) {
      if (!lines.empty()) lines += '\n';
      lines += text::trim(line);
    });
    return Block{std::string(text::trim(markdown::protect_line_starts(lines, markdown::kProse)))};
  }

  // ---- Inline content ------------------------------------------------------

  // The paragraph's text as Markdown: text escaped piece by piece, links and
  // pictures as they are, equations as LaTeX math.
  std::string inline_text(const xmlNode* p, bool display_allowed) {
    std::string out;
    std::string pending;  // plain text not yet escaped
    std::vector<Equation> equations;
    std::vector<Equation>* outer = equations_;  // a text box's paragraph inside this one
    equations_ = &equations;
    collect_inline(p, out, pending);
    equations_ = outer;
    out += escaped(pending);
    return place_equations(out, equations, display_allowed && cell_depth_ == 0);
  }

  // Whether an equation and the paragraph around it are known only once the
  // whole paragraph has been read; until then each stands as a mark that
  // XML text cannot hold: kEquationMark and its number, and kDollarMark for
  // a "$" of the text.
  static constexpr char kEquationMark = '\x02';
  static constexpr char kEquationEnd = '\x03';
  static constexpr char kDollarMark = '\x01';

  struct Equation {
    std::string latex;
    bool display = false;  // set apart by Word (m:oMathPara)
  };

  std::string escaped(std::string_view text) const {
    std::string out = markdown::escape_inline(text, markdown::kProse);
    std::replace(out.begin(), out.end(), '$', kDollarMark);
    return out;
  }

  void flush(std::string& out, std::string& pending) {
    out += escaped(pending);
    pending.clear();
  }

  void equation(const xmlNode* omath, bool display, std::string& out) {
    converters::docx::Formula f = converters::docx::omml_to_latex(omath);
    const std::string_view warning = converters::docx::equation_warning(f);
    if (!warning.empty() && equation_warnings_.insert(std::string(warning)).second)
      add_warning(options_, std::string(warning));
    if (f.latex.empty() || equations_ == nullptr) return;
    out += kEquationMark + std::to_string(equations_->size()) + kEquationEnd;
    equations_->push_back({std::move(f.latex), display});
  }

  // Next to an equation a "$" of the text is escaped, so that it opens no
  // math; a paragraph that holds nothing but equations, and an equation
  // Word sets apart, is display math on a line of its own (inline in a
  // heading, a list item or a table cell, whose text stays on one line).
  std::string place_equations(const std::string& text, const std::vector<Equation>& equations,
                              bool display_allowed) const {
    if (text.find(kDollarMark) == std::string::npos && equations.empty()) return text;
    std::string around;  // the text without its equations
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] == kEquationMark)
        k = text.find(kEquationEnd, k);
      else
        around += text[k];
    }
    const bool only_math = text::is_blank(around);
    std::string out;
    out.reserve(text.size() + 16 * equations.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] == kDollarMark) {
        out += equations.empty() ? "$" : "\\$";
      } else if (text[k] == kEquationMark) {
        const std::size_t end = text.find(kEquationEnd, k);
        const Equation& e = equations[std::stoul(text.substr(k + 1, end - k - 1))];
        if ((e.display || only_math) && display_allowed)
          out += "\n$$" + e.latex + "$$\n";
        else
          out += "$" + e.latex + "$";
        k = end;
      } else {
        out += text[k];
      }
    }
    return out;
  }

  void collect_inline(const xmlNode* parent, std::string& out, std::string& pending) {
    for (const xmlNode* n = parent->children; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      if (ooxml::is(n, Vocab::kWord, "t")) {
        pending += io::xml::text(n);
      } else if (ooxml::is(n, Vocab::kWord, "tab")) {
        pending += ' ';
      } else if (ooxml::is(n, Vocab::kWord, "br") || ooxml::is(n, Vocab::kWord, "cr")) {
        pending += '\n';
      } else if (ooxml::is(n, Vocab::kWord, "noBreakHyphen")) {
        pending += '-';
      } else if (ooxml::is(n, Vocab::kWord, "hyperlink")) {
        hyperlink(n, out, pending);
      } else if (ooxml::is(n, Vocab::kWord, "drawing") || ooxml::is(n, Vocab::kWord, "pict") ||
                 ooxml::is(n, Vocab::kWord, "object")) {
        flush(out, pending);
        pictures(n, out);
      } else if (ooxml::is(n, Vocab::kMarkup, "AlternateContent")) {
        // One of the alternatives, never both: they show the same thing.
        if (const xmlNode* pick = converters::docx::alternate_branch(n)) collect_inline(pick, out, pending);
      } else if (converters::docx::is_omml(n, "oMath")) {
        flush(out, pending);
        equation(n, false, out);
      } else if (converters::docx::is_omml(n, "oMathPara")) {
        flush(out, pending);
        for (const xmlNode* m = n->children; m != nullptr; m = m->next)
          if (converters::docx::is_omml(m, "oMath")) equation(m, true, out);
      } else if (ooxml::is(n, Vocab::kWord, "del") || ooxml::is(n, Vocab::kWord, "instrText") ||
                 ooxml::is(n, Vocab::kWord, "delText") || ooxml::is(n, Vocab::kWord, "rPr") ||
                 ooxml::is(n, Vocab::kWord, "pPr")) {
        // Deleted text, field codes and properties show nothing.
      } else {
        // Runs, insertions, smart tags, fields, content controls...
        collect_inline(n, out, pending);
      }
    }
  }

  void hyperlink(const xmlNode* n, std::string& out, std::string& pending) {
    std::string target;
    if (const auto id = ooxml::attr(n, Vocab::kRelationships, "id")) {
      const auto it = rels_.find(*id);
      if (it != rels_.end() && it->second.external) target = it->second.target;
    }
    if (target.empty()) return collect_inline(n, out, pending);
    flush(out, pending);
    std::string label_out, label_pending;
    collect_inline(n, label_out, label_pending);
    label_out += escaped(label_pending);
    const std::string label = one_line(label_out);
    if (label.empty()) return;
    out += "[" + label + "](" + target + ")";
  }

  // Every picture inside a drawing or a VML shape; the text boxes that
  // Word keeps inside the drawing follow the paragraph.
  void pictures(const xmlNode* n, std::string& out) {
    std::string alt;
    walk_drawing(n, out, alt);
    for (const xmlNode* box : converters::docx::text_boxes(n)) boxes_.push_back(box);
  }

  void walk_drawing(const xmlNode* n, std::string& out, std::string& alt) {
    for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (ooxml::is(c, Vocab::kWordDrawing, "docPr")) {
        alt = ooxml::plain_attr(c, "descr").value_or("");
        if (text::is_blank(alt)) alt = ooxml::plain_attr(c, "title").value_or("");
      } else if (ooxml::is(c, Vocab::kDrawing, "blip")) {
        auto id = ooxml::attr(c, Vocab::kRelationships, "embed");
        if (!id) id = ooxml::attr(c, Vocab::kRelationships, "link");
        if (id) out += picture(*id, alt);
      } else if (ooxml::is(c, Vocab::kVml, "imagedata")) {
        if (const auto id = ooxml::attr(c, Vocab::kRelationships, "id"))
          out += picture(*id, ooxml::plain_attr(c, "title").value_or(alt));
      } else if (ooxml::is(c, Vocab::kWord, "txbxContent")) {
        // A box's pictures are its own paragraphs'.
      } else if (ooxml::is(c, Vocab::kMarkup, "AlternateContent")) {
        if (const xmlNode* pick = converters::docx::alternate_branch(c)) walk_drawing(pick, out, alt);
      } else {
        walk_drawing(c, out, alt);
      }
    }
  }

  std::string picture(const std::string& id, const std::string& alt) {
    const auto it = rels_.find(id);
    if (it == rels_.end()) return {};
    return ooxml::picture(it->second, alt, options_,
                          [&](const std::string& name) { return ooxml::read_member(zip_, name); });
  }

  // ---- Tables ---------------------------------------------------------------

  std::string cell_text(const xmlNode* tc) {
    ++cell_depth_;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{cell_depth_};
    std::vector<std::string> pieces;
    for (const xmlNode* n = tc->children; n != nullptr; n = n->next) {
      if (ooxml::is(n, Vocab::kWord, "p")) {
        // A text box in a cell stays in the cell.
        std::vector<Block> blocks;
        paragraph_blocks(n, blocks);
        for (Block& b : blocks) pieces.push_back(std::move(b.text));
      } else if (ooxml::is(n, Vocab::kWord, "tbl")) {
        // A table inside a cell: one piece per row, its cells joined.
        for (const xmlNode* tr = n->children; tr != nullptr; tr = tr->next) {
          if (!ooxml::is(tr, Vocab::kWord, "tr")) continue;
          std::string row;
          for (const xmlNode* c = tr->children; c != nullptr; c = c->next) {
            if (!ooxml::is(c, Vocab::kWord, "tc")) continue;
            const std::string t = cell_text(c);
            if (t.empty()) continue;
            if (!row.empty()) row += " — ";
            row += t;
          }
          pieces.push_back(std::move(row));
        }
      } else if (ooxml::is(n, Vocab::kWord, "sdt")) {
        if (const xmlNode* content = ooxml::child(n, Vocab::kWord, "sdtContent")) pieces.push_back(cell_text(content));
      } else {
        warn_if_pointed_at(n);
      }
    }
    std::string out;
    for (const std::string& p : pieces) {
      if (text::is_blank(p)) continue;
      if (!out.empty()) out += "\n";
      out += text::trim(p);
    }
    return out;
  }

  std::string table(const xmlNode* tbl) {
    std::vector<std::vector<std::string>> rows;
    std::size_t columns = 0;
    for (const xmlNode* tr = tbl->children; tr != nullptr; tr = tr->next) {
      if (!ooxml::is(tr, Vocab::kWord, "tr")) continue;
      std::vector<std::string> row;
      bool any = false;
      for (const xmlNode* tc = tr->children; tc != nullptr; tc = tc->next) {
        if (!ooxml::is(tc, Vocab::kWord, "tc")) continue;
        row.push_back(cell_text(tc));
        any = any || !row.back().empty();
        const int span = int_attr(ooxml::child(ooxml::child(tc, Vocab::kWord, "tcPr"), Vocab::kWord, "gridSpan"), 1);
        for (int k = 1; k < std::min(span, 64); ++k) row.emplace_back();
      }
      if (!any) continue;
      columns = std::max(columns, row.size());
      rows.push_back(std::move(row));
    }
    if (rows.empty()) return {};
    std::string out;
    markdown::TableWriter writer(out, columns, markdown::TableWriter::Cells::kMarkdown);
    for (const auto& row : rows) writer.row(row);
    return out;
  }

  const io::ZipArchive& zip_;
  std::string name_;
  const ReadOptions& options_;
  std::string main_;
  ooxml::Relationships rels_;
  std::map<std::string, Style, std::less<>> styles_;
  bool styles_read_ = false;
  std::map<std::string, std::map<int, std::string>> list_formats_;
  bool numbered_lists_ = false;
  std::vector<const xmlNode*> boxes_;  // met in the paragraph being read
  std::vector<Equation>* equations_ = nullptr;  // of the paragraph being read
  std::set<std::string> equation_warnings_;  // each given once
  bool alt_chunk_warned_ = false;
  bool sub_doc_warned_ = false;
  int cell_depth_ = 0;
};

}  // namespace

std::string read_docx(const std::filesystem::path& path, const ReadOptions& options) {
  const io::ZipArchive zip = ooxml::open_package(path, "un documento de Word");
  return DocxReader(zip, io::path_text(path.filename()), options).markdown();
}

}  // namespace tolvane::general
