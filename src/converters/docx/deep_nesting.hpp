// Markup nested deeper than the XML parser accepts. The parser refuses a
// part whose elements nest more than 256 deep, and a whole document would be
// lost to one equation built of a few hundred nested brackets. Such a part
// is read again with the tags below a safe depth taken out: their text stays
// where it stood, inside the deepest element kept, and everything after
// them reads as usual.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::converters::docx {

// The deepest element level that a flattened part keeps (the root is
// level 1), well inside the parser's limit.
inline constexpr int kMaxNesting = 200;

inline constexpr std::string_view kDeepNestingWarning =
    "el documento anida elementos a más de 200 niveles (una ecuación, casi siempre): lo más hondo se "
    "escribió como texto sin estructura, revisa el original";

// The greatest element depth of the XML text (the root is 1). Bytes that
// are not well-formed are measured as far as their tags can be told apart.
int nesting_depth(std::string_view xml);

// The XML text with the start and end tags of every element deeper than
// `max_depth` removed; text, comments and everything at or above that depth
// stay as they are.
std::string flatten_deep(std::string_view xml, int max_depth = kMaxNesting);

}  // namespace tolvane::converters::docx
