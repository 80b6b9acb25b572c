// A light pass over HTML before it reaches the parser. The HTML5 tree
// builder looks through the whole stack of open elements for many tags, so
// a document nested thousands of levels deep takes quadratic time (100,000
// nested <div> take half a minute); the pass drops start tags beyond a sane
// depth, with their end tags, so such input converts in linear time and
// loses only structure no reader could see. It also closes the XHTML
// shorthand <title/> and <script/>, which an HTML parser would otherwise
// take as the opening of text that runs to the end of the document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::general {

// Deeper start tags than this are dropped.
inline constexpr std::size_t kMaxHtmlNesting = 256;

// The HTML to parse: `html` itself when nothing needed changing, else a view
// of `storage`, which then holds the rewritten text.
std::string_view limit_html_nesting(std::string_view html, std::string& storage,
                                    std::size_t max_depth = kMaxHtmlNesting);

}  // namespace tolvane::general
