// PowerPoint presentations (.pptx). Slides come in the order the
// presentation lists them (not the order of the parts in the package), each
// opened by a comment with its number so that a reader can find the slide
// again. On a slide the title comes first, then every shape in reading
// order, top to bottom and then left to right, with the shapes of groups
// placed where the group puts them on the slide: text as paragraphs and list
// items, tables, pictures inline, charts as the table of the values they
// show, diagrams as nested lists. The speaker notes close the slide.
//
// A presentation is outside input: every part is reached through the
// package's own relationships and resolved inside the package, never on
// disk; a relationship that climbs out of the package names nothing; and a
// member that inflates suspiciously, or past what a presentation can hold,
// is not read at all.
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "general/readers/office_package.hpp"
#include "general/readers/pieces.hpp"
#include "general/readers/pptx_text.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/limits.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

using namespace pptx;
using ooxml::Vocab;
constexpr Vocab kC = Vocab::kChart;
constexpr Vocab kDgm = Vocab::kDiagram;

// No member of a presentation is read past this size when inflated; the
// limits every package shares (io/zip.hpp) apply as well.
constexpr std::uint64_t kMaxMemberSize = 256ull << 20;  // 256 MiB
// Groups and diagrams nest at most this deep.
constexpr int kMaxDepth = 64;

bool type_is(std::string_view type, std::string_view last) {
  // Relationship types are URIs whose last segment names the kind of part.
  return type.size() > last.size() && type.ends_with(last) && type[type.size() - last.size() - 1] == '/';
}

// The part that a relationship of this type leads to, if any: the one
// slide layout of a slide, its notes, a layout's master.
std::string target_of_type(const ooxml::Relationships& rels, std::string_view type) {
  for (const auto& [_, r] : rels)
    if (!r.external && !r.outside && type_is(r.type, type)) return r.target;
  return {};
}


// ---- Shapes and their places ----------------------------------------------

struct Point {
  double x = 0, y = 0;
};

// Where a group puts its children: slide = scale * child + shift.
struct Transform {
  double sx = 1, sy = 1, dx = 0, dy = 0;
  Point apply(Point p) const { return {sx * p.x + dx, sy * p.y + dy}; }
};

std::optional<Point> offset_of(const xmlNode* xfrm) {
  const xmlNode* off = ooxml::child(xfrm, kA, "off");
  if (off == nullptr) return std::nullopt;
  return Point{static_cast<double>(ll_attr(off, "x", 0)), static_cast<double>(ll_attr(off, "y", 0))};
}

Transform group_transform(const Transform& outer, const xmlNode* grp_sp_pr) {
  const xmlNode* xfrm = ooxml::child(grp_sp_pr, kA, "xfrm");
  if (xfrm == nullptr) return outer;
  const xmlNode* off = ooxml::child(xfrm, kA, "off");
  const xmlNode* ext = ooxml::child(xfrm, kA, "ext");
  const xmlNode* ch_off = ooxml::child(xfrm, kA, "chOff");
  const xmlNode* ch_ext = ooxml::child(xfrm, kA, "chExt");
  const double ox = static_cast<double>(ll_attr(off, "x", 0)), oy = static_cast<double>(ll_attr(off, "y", 0));
  const double cx = static_cast<double>(ll_attr(ch_off, "x", 0)), cy = static_cast<double>(ll_attr(ch_off, "y", 0));
  const double ew = static_cast<double>(ll_attr(ext, "cx", 0)), eh = static_cast<double>(ll_attr(ext, "cy", 0));
  const double cw = static_cast<double>(ll_attr(ch_ext, "cx", 0)), chh = static_cast<double>(ll_attr(ch_ext, "cy", 0));
  const double sx = cw > 0 && ew > 0 ? ew / cw : 1, sy = chh > 0 && eh > 0 ? eh / chh : 1;
  // child → group's frame: ox + (x - cx) * sx; then the outer transform.
  Transform t;
  t.sx = outer.sx * sx;
  t.sy = outer.sy * sy;
  t.dx = outer.sx * (ox - cx * sx) + outer.dx;
  t.dy = outer.sy * (oy - cy * sy) + outer.dy;
  return t;
}

// A placeholder's identity: its type ("obj" when unsaid) and index.
struct Placeholder {
  std::string type;
  std::optional<long long> idx;
};

std::optional<Placeholder> placeholder_of(const xmlNode* shape) {
  for (const xmlNode* c = shape->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || !io::xml::local_name(c).starts_with("nv")) continue;
    const xmlNode* ph = ooxml::child(ooxml::child(c, kP, "nvPr"), kP, "ph");
    if (ph == nullptr) return std::nullopt;
    Placeholder out{ooxml::plain_attr(ph, "type").value_or("obj"), std::nullopt};
    if (ooxml::plain_attr(ph, "idx")) out.idx = ll_attr(ph, "idx", 0);
    return out;
  }
  return std::nullopt;
}

bool is_title(const Placeholder& ph) { return ph.type == "title" || ph.type == "ctrTitle"; }

// Types that a slide's placeholder may take from its layout's or master's.
std::string_view master_type(std::string_view type) {
  if (type == "ctrTitle") return "title";
  if (type == "obj" || type == "subTitle") return "body";
  return type;
}

// A layout or a master: its placeholders, found by index or type.
struct Template {
  std::optional<ooxml::Part> part;
  std::string name;
  std::string parent;  // the layout's master
  const xmlNode* text_styles = nullptr;  // p:txStyles of a master

  const xmlNode* find(const Placeholder& ph, bool by_index) const {
    if (!part) return nullptr;
    const xmlNode* tree = ooxml::child(ooxml::child(part->root(), kP, "cSld"), kP, "spTree");
    if (tree == nullptr) return nullptr;
    const xmlNode* by_type = nullptr;
    for (const xmlNode* s = tree->children; s != nullptr; s = s->next) {
      const auto other = placeholder_of(s);
      if (!other) continue;
      if (by_index && ph.idx && other->idx == ph.idx) return s;
      if (by_type == nullptr && (other->type == ph.type || master_type(other->type) == master_type(ph.type)))
        by_type = s;
    }
    return by_type;
  }
};

const xmlNode* shape_xfrm(const xmlNode* shape) {
  if (const xmlNode* sp_pr = ooxml::child(shape, kP, "spPr")) return ooxml::child(sp_pr, kA, "xfrm");
  return ooxml::child(shape, kP, "xfrm");  // graphic frames
}

// One thing shown on a slide, ready to be placed.
struct Item {
  Point at;
  std::size_t order = 0;
  std::string markdown;
};

// ---- The reader -------------------------------------------------------------

class PptxReader {
 public:
  PptxReader(ooxml::BoundedPackage& pkg, std::string name, const ReadOptions& options)
      : pkg_(pkg), name_(std::move(name)), options_(options) {}

  std::string markdown() {
    const std::string main = ooxml::main_part(pkg_.zip(), "ppt/presentation.xml", options_);
    const auto pres = pkg_.part(main);
    if (!pres)
      throw std::runtime_error("«" + name_ + "» no tiene la lista de diapositivas de una presentación o está dañado");
    const ooxml::Relationships rels = pkg_.rels(main);
    std::vector<std::string> slides;
    if (const xmlNode* list = ooxml::child(pres->root(), kP, "sldIdLst")) {
      for (const xmlNode* s = list->children; s != nullptr; s = s->next) {
        if (!ooxml::is(s, kP, "sldId")) continue;
        const auto id = ooxml::attr(s, kR, "id");
        const auto it = id ? rels.find(*id) : rels.end();
        if (it == rels.end() || it->second.external || it->second.outside) {
          slides.emplace_back();  // counted, and reported when its turn comes
          continue;
        }
        slides.push_back(it->second.target);
      }
    }
    std::vector<std::string> blocks;
    for (std::size_t k = 0; k < slides.size(); ++k) {
      std::string slide = read_slide(slides[k], k + 1);
      if (!slide.empty()) blocks.push_back(std::move(slide));
    }
    std::string md = join_blocks(blocks);
    // A presentation left without text by parts refused for their size is
    // a refusal, not a presentation without text.
    if (text::is_blank(md) && pkg_.first_refusal()) throw text::TooLarge(*pkg_.first_refusal());
    return md;
  }

 private:
  // ---- Slides -------------------------------------------------------------

  std::string read_slide(const std::string& part_name, std::size_t number) {
    const std::string n = std::to_string(number);
    const auto slide = part_name.empty() ? std::nullopt : pkg_.part(part_name);
    if (!slide) {
      add_warning(options_, "la diapositiva " + n + " no está en el paquete o está dañada y se omitió");
      return {};
    }
    const bool hidden = ooxml::plain_attr(slide->root(), "show").value_or("1") == "0" ||
                        ooxml::plain_attr(slide->root(), "show").value_or("") == "false";
    const ooxml::Relationships rels = pkg_.rels(part_name);
    const Template* layout = nullptr;
    const Template* master = nullptr;
    const std::string notes_part = target_of_type(rels, "notesSlide");
    if (const std::string name = target_of_type(rels, "slideLayout"); !name.empty())
      layout = &template_part(name);
    if (layout != nullptr && !layout->parent.empty()) master = &template_part(layout->parent);

    Shapes shapes{rels, layout, master, {}, {}, 0};
    const xmlNode* tree = ooxml::child(ooxml::child(slide->root(), kP, "cSld"), kP, "spTree");
    if (tree != nullptr) walk(tree, Transform{}, shapes, 0);
    std::stable_sort(shapes.items.begin(), shapes.items.end(), [](const Item& a, const Item& b) {
      if (a.at.y != b.at.y) return a.at.y < b.at.y;
      return a.at.x < b.at.x;
    });

    std::vector<std::string> blocks;
    blocks.push_back("<!-- Diapositiva " + n + (hidden ? " (oculta)" : "") + " -->");
    if (!shapes.title.empty()) blocks.push_back("# " + shapes.title);
    for (Item& item : shapes.items) blocks.push_back(std::move(item.markdown));
    if (!notes_part.empty()) {
      const std::string notes = read_notes(notes_part);
      if (!notes.empty()) blocks.push_back("### Notas\n\n" + notes);
    }
    return join_blocks(blocks);
  }

  // Layouts and masters, each read once.
  const Template& template_part(const std::string& name) {
    auto [it, added] = templates_.try_emplace(name);
    Template& t = it->second;
    if (!added) return t;
    t.name = name;
    t.part = pkg_.part(name);
    if (!t.part) return t;
    t.parent = target_of_type(pkg_.rels(name), "slideMaster");
    t.text_styles = ooxml::child(t.part->root(), kP, "txStyles");
    return t;
  }

  // What one walk over a slide's shapes gathers.
  struct Shapes {
    const ooxml::Relationships& rels;
    const Template* layout;
    const Template* master;
    std::string title;
    std::vector<Item> items;
    std::size_t order;
  };

  void add(Shapes& s, Point at, std::string markdown) {
    if (text::is_blank(markdown)) return;
    s.items.push_back({at, s.order++, std::move(markdown)});
  }

  void walk(const xmlNode* tree, const Transform& t, Shapes& s, int depth) {
    if (depth > kMaxDepth) return;
    for (const xmlNode* n = tree->children; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      if (ooxml::is(n, kP, "sp")) {
        shape(n, t, s);
      } else if (ooxml::is(n, kP, "grpSp")) {
        walk(n, group_transform(t, ooxml::child(n, kP, "grpSpPr")), s, depth + 1);
      } else if (ooxml::is(n, kP, "pic")) {
        add(s, place(n, t, s), picture(n, s.rels));
      } else if (ooxml::is(n, kP, "graphicFrame")) {
        add(s, place(n, t, s), graphic_frame(n, s, depth));
      } else if (ooxml::is(n, Vocab::kMarkup, "AlternateContent")) {
        // One of the alternatives, never both: they show the same thing.
        const xmlNode* pick = ooxml::child(n, Vocab::kMarkup, "Choice");
        if (pick == nullptr) pick = ooxml::child(n, Vocab::kMarkup, "Fallback");
        if (pick != nullptr) walk(pick, t, s, depth + 1);
      }
    }
  }

  // Where a shape sits on the slide; a placeholder that does not say sits
  // where its layout's (or master's) placeholder does.
  Point place(const xmlNode* shape, const Transform& t, const Shapes& s) {
    if (auto p = offset_of(shape_xfrm(shape))) return t.apply(*p);
    if (const auto ph = placeholder_of(shape)) {
      for (const Template* tpl : {s.layout, s.master}) {
        if (tpl == nullptr) continue;
        if (const xmlNode* other = tpl->find(*ph, tpl == s.layout))
          if (auto p = offset_of(shape_xfrm(other))) return t.apply(*p);
      }
    }
    return t.apply(Point{});
  }

  void shape(const xmlNode* sp, const Transform& t, Shapes& s) {
    const xmlNode* body = ooxml::child(sp, kP, "txBody");
    const auto ph = placeholder_of(sp);
    if (ph) {
      // Slide numbers, dates and footers belong to the slide's frame, not
      // to what it says.
      if (ph->type == "sldNum" || ph->type == "dt" || ph->type == "ftr") return;
      if (is_title(*ph) && s.title.empty()) {
        s.title = one_line(body_lines(body, s.rels));
        if (!s.title.empty()) return;
      }
    }
    if (body == nullptr) return;
    add(s, place(sp, t, s), text_body(body, inherited_levels(ph, s), s.rels));
  }

  // The bullets a shape's paragraphs take when they say nothing: from the
  // master's text styles, then the master's and the layout's placeholder.
  Levels inherited_levels(const std::optional<Placeholder>& ph, const Shapes& s) {
    Levels levels{};
    if (!ph) return levels;
    if (s.master != nullptr && s.master->text_styles != nullptr) {
      const std::string_view type = master_type(ph->type);
      const char* style = type == "title" ? "titleStyle" : type == "body" ? "bodyStyle" : "otherStyle";
      overlay(levels, ooxml::child(s.master->text_styles, kP, style));
    }
    for (const Template* tpl : {s.master, s.layout}) {
      if (tpl == nullptr) continue;
      if (const xmlNode* other = tpl->find(*ph, tpl == s.layout))
        overlay(levels, ooxml::child(ooxml::child(other, kP, "txBody"), kA, "lstStyle"));
    }
    return levels;
  }

  // ---- Pictures -------------------------------------------------------------

  std::string picture(const xmlNode* pic, const ooxml::Relationships& rels) {
    std::string alt;
    if (const xmlNode* pr = ooxml::child(ooxml::child(pic, kP, "nvPicPr"), kP, "cNvPr")) {
      alt = ooxml::plain_attr(pr, "descr").value_or("");
      if (text::is_blank(alt)) alt = ooxml::plain_attr(pr, "title").value_or("");
    }
    const xmlNode* blip = ooxml::child(ooxml::child(pic, kP, "blipFill"), kA, "blip");
    if (blip == nullptr) return {};
    auto id = ooxml::attr(blip, kR, "embed");
    if (!id) id = ooxml::attr(blip, kR, "link");
    if (!id) return {};
    const auto it = rels.find(*id);
    if (it == rels.end()) return {};
    return ooxml::picture(it->second, alt, options_, [&](const std::string& name) { return pkg_.member(name); });
  }

  // ---- Tables, charts, diagrams -------------------------------------------

  std::string graphic_frame(const xmlNode* frame, Shapes& s, int depth) {
    const xmlNode* data = ooxml::child(ooxml::child(frame, kA, "graphic"), kA, "graphicData");
    if (data == nullptr) return {};
    if (const xmlNode* tbl = ooxml::child(data, kA, "tbl")) return table(tbl, s.rels);
    if (const xmlNode* chart = ooxml::child(data, kC, "chart")) return chart_part(chart, s.rels);
    if (const xmlNode* dgm = ooxml::child(data, kDgm, "relIds")) return diagram(dgm, s.rels);
    // Embedded objects show a picture of themselves; that is what is kept.
    std::string out;
    pictures_in(data, s.rels, out, depth);
    if (out.empty()) add_warning(options_, "un objeto incrustado de una diapositiva no se pudo convertir");
    return out;
  }

  void pictures_in(const xmlNode* n, const ooxml::Relationships& rels, std::string& out, int depth) {
    if (depth > kMaxDepth) return;
    for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (ooxml::is(c, kP, "pic")) {
        const std::string img = picture(c, rels);
        if (!img.empty()) out += (out.empty() ? "" : "\n\n") + img;
      } else {
        pictures_in(c, rels, out, depth + 1);
      }
    }
  }

  std::string table(const xmlNode* tbl, const ooxml::Relationships& rels) {
    std::vector<std::vector<std::string>> rows;
    std::size_t columns = 0;
    for (const xmlNode* tr = tbl->children; tr != nullptr; tr = tr->next) {
      if (!ooxml::is(tr, kA, "tr")) continue;
      std::vector<std::string> row;
      for (const xmlNode* tc = tr->children; tc != nullptr; tc = tc->next) {
        if (!ooxml::is(tc, kA, "tc")) continue;
        // Cells covered by a merged one are written empty, keeping columns.
        const bool covered = ooxml::plain_attr(tc, "hMerge").value_or("0") == "1" ||
                             ooxml::plain_attr(tc, "vMerge").value_or("0") == "1";
        row.push_back(covered ? std::string() : body_lines(ooxml::child(tc, kA, "txBody"), rels));
      }
      columns = std::max(columns, row.size());
      rows.push_back(std::move(row));
    }
    if (rows.empty() || columns == 0) return {};
    std::string out;
    markdown::TableWriter writer(out, columns, markdown::TableWriter::Cells::kMarkdown);
    for (const auto& row : rows) writer.row(row);
    return out;
  }

  // The cached points of a reference or literal (c:strRef, c:numRef,
  // c:multiLvlStrRef, c:strLit, c:numLit) by index.
  static std::map<long long, std::string> points(const xmlNode* holder) {
    std::map<long long, std::string> out;
    if (holder == nullptr) return out;
    const xmlNode* src = nullptr;
    for (const xmlNode* c = holder->children; c != nullptr && src == nullptr; c = c->next)
      if (c->type == XML_ELEMENT_NODE && ooxml::in_vocab(io::xml::ns_uri(c), kC)) src = c;
    if (src == nullptr) return out;
    const xmlNode* cache = src;
    for (const char* name : {"strCache", "numCache", "multiLvlStrCache"})
      if (const xmlNode* c = ooxml::child(src, kC, name)) cache = c;
    // Categories on several levels: the innermost level names the point.
    if (const xmlNode* lvl = ooxml::child(cache, kC, "lvl")) cache = lvl;
    for (const xmlNode* pt = cache->children; pt != nullptr; pt = pt->next) {
      if (!ooxml::is(pt, kC, "pt")) continue;
      const long long idx = ll_attr(pt, "idx", -1);
      if (idx < 0 || idx > 1'000'000) continue;
      out[idx] = io::xml::text(ooxml::child(pt, kC, "v"));
    }
    return out;
  }

  std::string chart_part(const xmlNode* ref, const ooxml::Relationships& rels) {
    const auto id = ooxml::attr(ref, kR, "id");
    const auto it = id ? rels.find(*id) : rels.end();
    const auto part = it == rels.end() || it->second.external || it->second.outside
                          ? std::nullopt
                          : pkg_.part(it->second.target);
    if (!part) {
      add_warning(options_, "un gráfico no está en el paquete o está dañado y se omitió");
      return {};
    }
    const xmlNode* chart = ooxml::child(part->root(), kC, "chart");
    const xmlNode* plot = ooxml::child(chart, kC, "plotArea");

    struct Series {
      std::string name;
      std::map<long long, std::string> categories, values;
    };
    std::vector<Series> series;
    if (plot != nullptr) {
      for (const xmlNode* kind = plot->children; kind != nullptr; kind = kind->next) {
        if (kind->type != XML_ELEMENT_NODE || !io::xml::local_name(kind).ends_with("Chart")) continue;
        for (const xmlNode* ser = kind->children; ser != nullptr; ser = ser->next) {
          if (!ooxml::is(ser, kC, "ser")) continue;
          Series one;
          if (const xmlNode* tx = ooxml::child(ser, kC, "tx")) {
            if (const xmlNode* v = ooxml::child(tx, kC, "v"))
              one.name = io::xml::text(v);
            else if (const auto p = points(tx); !p.empty())
              one.name = p.begin()->second;
          }
          const xmlNode* cat = ooxml::child(ser, kC, "cat");
          if (cat == nullptr) cat = ooxml::child(ser, kC, "xVal");
          const xmlNode* val = ooxml::child(ser, kC, "val");
          if (val == nullptr) val = ooxml::child(ser, kC, "yVal");
          one.categories = points(cat);
          one.values = points(val);
          series.push_back(std::move(one));
        }
      }
    }

    std::string title;
    if (const xmlNode* t = ooxml::child(chart, kC, "title")) {
      if (const xmlNode* tx = ooxml::child(t, kC, "tx")) {
        if (const xmlNode* rich = ooxml::child(tx, kC, "rich"))
          title = one_line(body_lines(rich, rels));
        else if (const auto p = points(tx); !p.empty())
          title = one_line(markdown::escape_inline(p.begin()->second, markdown::kProse));
      }
      // A title with no text of its own shows the name of the only series.
      if (title.empty() && series.size() == 1)
        title = one_line(markdown::escape_inline(series[0].name, markdown::kProse));
    }
    if (title.empty()) title = "Gráfico";

    std::string out = "### " + title;
    // One row per point that some series has: the points themselves, not
    // the range up to the highest index, which a damaged chart can make
    // huge.
    std::set<long long> indices;
    for (const Series& s : series) {
      for (const auto& [i, _] : s.categories) indices.insert(i);
      for (const auto& [i, _] : s.values) indices.insert(i);
    }
    if (series.empty() || indices.empty()) return out;
    std::vector<std::string> row{""};
    for (const Series& s : series) row.push_back(s.name);
    out += "\n\n";
    markdown::TableWriter writer(out, row.size());
    writer.row(row);
    for (const long long i : indices) {
      row.assign(1, "");
      for (const Series& s : series) {
        const auto c = s.categories.find(i);
        if (c != s.categories.end()) {
          row[0] = c->second;
          break;
        }
      }
      if (row[0].empty()) row[0] = std::to_string(i + 1);
      for (const Series& s : series) {
        const auto v = s.values.find(i);
        row.push_back(v == s.values.end() ? std::string() : v->second);
      }
      writer.row(row);
    }
    return out;
  }

  // SmartArt: the diagram's data model holds the text as a tree of points;
  // it is written as a nested list.
  std::string diagram(const xmlNode* rel_ids, const ooxml::Relationships& rels) {
    const auto id = ooxml::attr(rel_ids, kR, "dm");
    const auto it = id ? rels.find(*id) : rels.end();
    const auto part = it == rels.end() || it->second.external || it->second.outside
                          ? std::nullopt
                          : pkg_.part(it->second.target);
    if (!part) return {};
    std::map<std::string, std::string> texts;
    std::string root;
    if (const xmlNode* list = ooxml::child(part->root(), kDgm, "ptLst")) {
      for (const xmlNode* pt = list->children; pt != nullptr; pt = pt->next) {
        if (!ooxml::is(pt, kDgm, "pt")) continue;
        const std::string model = ooxml::plain_attr(pt, "modelId").value_or("");
        const std::string type = ooxml::plain_attr(pt, "type").value_or("node");
        if (type == "doc") root = model;
        if (type == "node") texts[model] = one_line(body_lines(ooxml::child(pt, kDgm, "t"), {}));
      }
    }
    std::map<std::string, std::vector<std::pair<long long, std::string>>> children;
    if (const xmlNode* list = ooxml::child(part->root(), kDgm, "cxnLst")) {
      for (const xmlNode* c = list->children; c != nullptr; c = c->next) {
        if (!ooxml::is(c, kDgm, "cxn")) continue;
        if (ooxml::plain_attr(c, "type").value_or("parOf") != "parOf") continue;
        children[ooxml::plain_attr(c, "srcId").value_or("")].emplace_back(
            ll_attr(c, "srcOrd", 0), ooxml::plain_attr(c, "destId").value_or(""));
      }
    }
    for (auto& [_, list] : children)
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    std::set<std::string> seen;
    ListWriter lists;
    diagram_items(root, 0, 0, texts, children, seen, lists, out);
    return out;
  }

  // `depth` counts every step down, `level` only those through points with
  // text: a long chain of empty points must not run the stack out.
  static void diagram_items(const std::string& id, std::size_t level, int depth,
                            const std::map<std::string, std::string>& texts,
                            const std::map<std::string, std::vector<std::pair<long long, std::string>>>& children,
                            std::set<std::string>& seen, ListWriter& lists, std::string& out) {
    const auto it = children.find(id);
    if (it == children.end() || depth >= kMaxDepth) return;
    for (const auto& [_, child] : it->second) {
      if (!seen.insert(child).second) continue;
      const auto t = texts.find(child);
      std::size_t next = level;
      if (t != texts.end() && !t->second.empty()) {
        if (!out.empty()) out += '\n';
        out += lists.item(std::min(level, kLevels - 1), Bullet{Bullet::kSymbol},
                          {markdown::protect_line_starts(t->second, markdown::kProse)});
        next = level + 1;
      }
      diagram_items(child, next, depth + 1, texts, children, seen, lists, out);
    }
  }

  // ---- Notes ------------------------------------------------------------------

  std::string read_notes(const std::string& part_name) {
    const auto notes = pkg_.part(part_name);
    if (!notes) return {};
    const ooxml::Relationships rels = pkg_.rels(part_name);
    const xmlNode* tree = ooxml::child(ooxml::child(notes->root(), kP, "cSld"), kP, "spTree");
    if (tree == nullptr) return {};
    std::vector<std::string> placeholders, others;
    bool has_body = false;
    notes_text(tree, rels, placeholders, others, has_body, 0);
    return join_blocks(has_body ? placeholders : others);
  }

  // The notes page also shows a picture of the slide and, in a text box of
  // its own, the slide's number: the speaker's notes are the body
  // placeholder's text. Only a page without one (some programs write none)
  // is read from its other text boxes.
  void notes_text(const xmlNode* tree, const ooxml::Relationships& rels, std::vector<std::string>& placeholders,
                  std::vector<std::string>& others, bool& has_body, int depth) {
    if (depth > kMaxDepth) return;
    for (const xmlNode* n = tree->children; n != nullptr; n = n->next) {
      if (ooxml::is(n, kP, "grpSp")) {
        notes_text(n, rels, placeholders, others, has_body, depth + 1);
        continue;
      }
      if (!ooxml::is(n, kP, "sp")) continue;
      const auto ph = placeholder_of(n);
      if (ph && ph->type != "body" && ph->type != "obj") continue;
      has_body = has_body || ph.has_value();
      std::string text = text_body(ooxml::child(n, kP, "txBody"), Levels{}, rels);
      if (text.empty()) continue;
      (ph ? placeholders : others).push_back(std::move(text));
    }
  }

  ooxml::BoundedPackage& pkg_;
  std::string name_;
  const ReadOptions& options_;
  std::map<std::string, Template> templates_;
};

}  // namespace

std::string read_pptx(const std::filesystem::path& path, const ReadOptions& options) {
  ooxml::BoundedPackage pkg(path, "un archivo de PowerPoint", "una presentación", kMaxMemberSize,
                             options);
  return PptxReader(pkg, io::path_text(path.filename()), options).markdown();
}

}  // namespace tolvane::general
