// Finding text boxes in drawings and ordering them as a reader would.
#include "converters/docx/text_boxes.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "converters/docx/word_vocabulary.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::docx {

namespace xml = io::xml;

namespace {

constexpr io::xml::Vocabulary MC = ooxml::names(ooxml::Vocab::kMarkup);

struct Position {
  double y = 0;
  double x = 0;
};

// A number at the start of a VML style value ("12.5pt", "-3"); the unit is
// the same for the shapes of one group, so it plays no part in the order.
std::optional<double> leading_number(std::string_view s) {
  const std::string v(text::trim(s));
  if (v.empty()) return std::nullopt;
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  if (end == v.c_str()) return std::nullopt;
  return d;
}

// The top and left of a VML shape, from its style ("top:10pt;left:20pt",
// or the margins of a floating shape).
std::optional<Position> vml_position(const xmlNode* shape) {
  const std::string style = xml::attr(shape, "", "style").value_or("");
  std::optional<double> top, left;
  std::size_t pos = 0;
  while (pos < style.size()) {
    std::size_t end = style.find(';', pos);
    if (end == std::string::npos) end = style.size();
    const std::string_view decl = std::string_view(style).substr(pos, end - pos);
    pos = end + 1;
    const std::size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = text::to_lower(text::trim(decl.substr(0, colon)));
    const auto value = leading_number(decl.substr(colon + 1));
    if (name == "top" || name == "margin-top") top = value;
    if (name == "left" || name == "margin-left") left = value;
  }
  if (!top || !left) return std::nullopt;
  return Position{*top, *left};
}

// The offset of a DrawingML shape (its spPr's a:xfrm/a:off), in the
// coordinates of the group or canvas around it.
std::optional<Position> drawing_position(const xmlNode* shape) {
  for (const xmlNode* c = shape->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || xml::local_name(c) != "spPr") continue;
    const xmlNode* xfrm = xml::child(c, A, "xfrm");
    const xmlNode* off = xfrm != nullptr ? xml::child(xfrm, A, "off") : nullptr;
    if (off == nullptr) return std::nullopt;
    const auto x = leading_number(xml::attr(off, "", "x").value_or(""));
    const auto y = leading_number(xml::attr(off, "", "y").value_or(""));
    if (!x || !y) return std::nullopt;
    return Position{*y, *x};
  }
  return std::nullopt;
}

// The position of the shape that holds a box: its nearest ancestor below
// `stop` that states one.
std::optional<Position> box_position(const xmlNode* box, const xmlNode* stop) {
  for (const xmlNode* a = box->parent; a != nullptr && a != stop; a = a->parent) {
    if (a->type != XML_ELEMENT_NODE) continue;
    if (xml::ns_uri(a) == V) {
      if (auto p = vml_position(a)) return p;
    } else if (auto p = drawing_position(a)) {
      return p;
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_alternate_content(const xmlNode* n) { return xml::is(n, MC, "AlternateContent"); }

const xmlNode* alternate_branch(const xmlNode* alternate) {
  if (const xmlNode* choice = xml::child(alternate, MC, "Choice")) return choice;
  return xml::child(alternate, MC, "Fallback");
}

std::vector<const xmlNode*> text_boxes(const xmlNode* n) {
  std::vector<const xmlNode*> boxes;
  // Depth first, without recursion; a box's own content is not entered.
  std::vector<const xmlNode*> stack;
  for (const xmlNode* c = n->last; c != nullptr; c = c->prev) stack.push_back(c);
  while (!stack.empty()) {
    const xmlNode* c = stack.back();
    stack.pop_back();
    if (c->type != XML_ELEMENT_NODE) continue;
    if (xml::is(c, W, "txbxContent")) {
      boxes.push_back(c);
      continue;
    }
    if (is_alternate_content(c)) {
      if (const xmlNode* branch = alternate_branch(c))
        for (const xmlNode* k = branch->last; k != nullptr; k = k->prev) stack.push_back(k);
      continue;
    }
    for (const xmlNode* k = c->last; k != nullptr; k = k->prev) stack.push_back(k);
  }
  if (boxes.size() < 2) return boxes;
  std::vector<std::pair<Position, const xmlNode*>> placed;
  for (const xmlNode* b : boxes) {
    auto p = box_position(b, n);
    if (!p) return boxes;  // one without a position: document order for all
    placed.emplace_back(*p, b);
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
    return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
  });
  for (std::size_t k = 0; k < placed.size(); ++k) boxes[k] = placed[k].second;
  return boxes;
}

bool inside_text_box(const xmlNode* n, const xmlNode* stop) {
  for (const xmlNode* a = n->parent; a != nullptr && a != stop; a = a->parent)
    if (xml::is(a, W, "txbxContent")) return true;
  return false;
}

}  // namespace tolvane::converters::docx
