// The namespace names of the Office Open XML vocabularies that the Word
// converter reads. Elements and attributes are always matched by these names
// and their local names, never by the prefix a document happens to use.
#pragma once

#include <string_view>

namespace tolvane::converters::docx {

// WordprocessingML main.
inline constexpr std::string_view W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Relationships of the office document (r:id, r:embed, r:link).
inline constexpr std::string_view R =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// DrawingML main (a:blip).
inline constexpr std::string_view A = "http://schemas.openxmlformats.org/drawingml/2006/main";
// DrawingML placement in a Word document (wp:docPr).
inline constexpr std::string_view WP =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
// VML (v:imagedata), the older picture markup.
inline constexpr std::string_view V = "urn:schemas-microsoft-com:vml";
// Package relationships (the Relationship elements of a .rels part).
inline constexpr std::string_view PKG_REL =
    "http://schemas.openxmlformats.org/package/2006/relationships";

}  // namespace tolvane::converters::docx
