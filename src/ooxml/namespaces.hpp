// The namespace names of the Office Open XML vocabularies, in one table.
// Elements and attributes are always matched by these names and their local
// names, never by the prefix a document happens to use. Most vocabularies
// have two names, the transitional one and the one of Strict Open XML; a
// document uses one set throughout, and both read alike.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "io/xml.hpp"

namespace tolvane::ooxml {

enum class Vocab {
  kWord, kSheet, kRelationships, kDrawing, kWordDrawing, kVml, kPackageRels, kMarkup,
  kPresentation, kChart, kDiagram,
};

namespace detail {
// In the order of Vocab. VML, package relationships and markup
// compatibility have one name only: Strict files keep theirs.
inline constexpr io::xml::Vocabulary kVocabularies[] = {
    // WordprocessingML main.
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
     "http://purl.oclc.org/ooxml/wordprocessingml/main"},
    // SpreadsheetML main.
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
     "http://purl.oclc.org/ooxml/spreadsheetml/main"},
    // Relationships of the office document (r:id, r:embed, r:link).
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
     "http://purl.oclc.org/ooxml/officeDocument/relationships"},
    // DrawingML main (a:blip).
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"},
    // DrawingML placement in a Word document (wp:docPr).
    {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
     "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing"},
    // VML (v:imagedata), the older picture markup.
    {"urn:schemas-microsoft-com:vml", "urn:schemas-microsoft-com:vml"},
    // Package relationships (the Relationship elements of a .rels part).
    {"http://schemas.openxmlformats.org/package/2006/relationships",
     "http://schemas.openxmlformats.org/package/2006/relationships"},
    // Markup compatibility (mc:AlternateContent).
    {"http://schemas.openxmlformats.org/markup-compatibility/2006",
     "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    // PresentationML main.
    {"http://schemas.openxmlformats.org/presentationml/2006/main",
     "http://purl.oclc.org/ooxml/presentationml/main"},
    // DrawingML charts.
    {"http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart"},
    // DrawingML diagrams (SmartArt).
    {"http://schemas.openxmlformats.org/drawingml/2006/diagram",
     "http://purl.oclc.org/ooxml/drawingml/diagram"},
};
}  // namespace detail

// Both namespace names of a vocabulary.
constexpr const io::xml::Vocabulary& names(Vocab v) {
  return detail::kVocabularies[static_cast<std::size_t>(v)];
}

// The namespace name is one of the vocabulary's.
inline bool in_vocab(std::string_view ns, Vocab v) { return names(v) == ns; }

// n is an element of this vocabulary (either of its namespace names) with
// this local name.
inline bool is(const xmlNode* n, Vocab vocab, std::string_view local) {
  return io::xml::is(n, names(vocab), local);
}
// An attribute of this vocabulary.
inline std::optional<std::string> attr(const xmlNode* n, Vocab vocab, std::string_view local) {
  return io::xml::attr(n, names(vocab), local);
}
// An unqualified attribute.
inline std::optional<std::string> plain_attr(const xmlNode* n, std::string_view local) {
  return io::xml::attr(n, "", local);
}
// The first child element of this vocabulary and local name; nullptr when
// there is none, or no node to look in.
inline xmlNode* child(const xmlNode* n, Vocab vocab, std::string_view local) {
  return n == nullptr ? nullptr : io::xml::child(n, names(vocab), local);
}

}  // namespace tolvane::ooxml
