// The namespace names of the Office Open XML vocabularies that the Word
// converter reads. Elements and attributes are always matched by these names
// and their local names, never by the prefix a document happens to use.
// Word's own vocabularies have two names each, the transitional one and the
// one of Strict Open XML; a document uses one set throughout, and both read
// alike.
#pragma once

#include <string_view>

#include "text/xml.hpp"

namespace tolvane::converters::docx {

// WordprocessingML main.
inline constexpr text::xml::Vocabulary W{"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
                                         "http://purl.oclc.org/ooxml/wordprocessingml/main"};
// Relationships of the office document (r:id, r:embed, r:link).
inline constexpr text::xml::Vocabulary R{
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships"};
// DrawingML main (a:blip).
inline constexpr text::xml::Vocabulary A{"http://schemas.openxmlformats.org/drawingml/2006/main",
                                         "http://purl.oclc.org/ooxml/drawingml/main"};
// DrawingML placement in a Word document (wp:docPr).
inline constexpr text::xml::Vocabulary WP{
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
    "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing"};
// VML (v:imagedata), the older picture markup; Strict files keep its name.
inline constexpr std::string_view V = "urn:schemas-microsoft-com:vml";
// Package relationships (the Relationship elements of a .rels part), the
// same in both kinds of file.
inline constexpr std::string_view PKG_REL =
    "http://schemas.openxmlformats.org/package/2006/relationships";

}  // namespace tolvane::converters::docx
