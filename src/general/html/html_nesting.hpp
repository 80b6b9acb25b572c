// A light pass over HTML before it reaches the parser. The HTML5 tree
// builder looks through the whole stack of open elements for many tags, so
// a document nested thousands of levels deep takes quadratic time (100,000
// nested <div> take half a minute); the pass drops start tags beyond a sane
// depth, with their end tags, so such input converts in linear time and
// loses only structure no reader could see. Only elements that deepen the
// page count: those the parser closes by itself (<p>, <li>, <td>) and empty
// ones (<br>, <img>) do not. It also drops the attributes of a tag beyond
// kMaxAttributes, and closes the XHTML
// shorthand <title/> and <script/>, which an HTML parser would otherwise
// take as the opening of text that runs to the end of the document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::general {

// Deeper start tags than this are dropped.
inline constexpr std::size_t kMaxHtmlNesting = 256;
// Formatting elements (<b>, <font>, <a>…) open at once beyond this are
// dropped too: a browser opens every unclosed one again in each paragraph
// that follows, so a page of unclosed <b> tags would otherwise grow with
// the square of its length.
inline constexpr std::size_t kMaxOpenFormatting = 8;

// Attributes of one start tag beyond this are dropped: the parser compares
// each new attribute with every one before it, so a tag of 100,000
// attributes would take half a minute, and no page needs a thousand.
inline constexpr std::size_t kMaxAttributes = 1000;

// The HTML to parse: `html` itself when nothing needed changing, else a view
// of `storage`, which then holds the rewritten text.
//
// With `pieces`, the pass also cuts a long page where it can be parsed in
// pieces of about `piece_size` bytes: before a block (a paragraph, a
// heading, a table) that stands at the top of the page or only inside plain
// boxes (<div>, <section>) and formatting left open (<b>, <font>), never
// inside a list, a table or a quote. The parser's tree takes a dozen times the page's size; parsed a
// piece at a time, a page of 50 MB stays within a few times its size. The
// offsets, into the returned text, are where each piece after the first
// begins.
std::string_view limit_html_nesting(std::string_view html, std::string& storage,
                                    std::size_t max_depth = kMaxHtmlNesting,
                                    std::vector<std::size_t>* pieces = nullptr,
                                    std::size_t piece_size = 0);

}  // namespace tolvane::general
