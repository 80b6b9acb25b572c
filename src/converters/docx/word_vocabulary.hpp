// The vocabularies of Office Open XML that the Word converter reads, under
// the short names its code matches elements by (w:, r:, a:, wp:, v:). The
// namespace names themselves, transitional and Strict, are the package
// layer's.
#pragma once

#include <string_view>

#include "ooxml/namespaces.hpp"
#include "io/xml.hpp"

namespace tolvane::converters::docx {

// WordprocessingML main.
inline constexpr io::xml::Vocabulary W = ooxml::names(ooxml::Vocab::kWord);
// Relationships of the office document (r:id, r:embed, r:link).
inline constexpr io::xml::Vocabulary R = ooxml::names(ooxml::Vocab::kRelationships);
// DrawingML main (a:blip).
inline constexpr io::xml::Vocabulary A = ooxml::names(ooxml::Vocab::kDrawing);
// DrawingML placement in a Word document (wp:docPr).
inline constexpr io::xml::Vocabulary WP = ooxml::names(ooxml::Vocab::kWordDrawing);
// VML (v:imagedata), the older picture markup; Strict files keep its name.
inline constexpr std::string_view V = ooxml::names(ooxml::Vocab::kVml).transitional;
// Package relationships (the Relationship elements of a .rels part), the
// same in both kinds of file.
inline constexpr std::string_view PKG_REL = ooxml::names(ooxml::Vocab::kPackageRels).transitional;

}  // namespace tolvane::converters::docx
