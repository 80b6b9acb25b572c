// The readable text of a piece of HTML (a feed item's summary, a notebook's
// HTML output): paragraphs separated by empty lines, runs of white space as
// one blank, markup, scripts and styles dropped. Plain text, not escaped.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace tolvane::general {

// Parses the HTML leniently (whatever a browser would show something for);
// never throws for bad markup.
std::string html_to_text(std::string_view html);

// The same over nodes that are already parsed (XHTML inside an XML
// document): the text of n's children.
std::string node_children_text(const xmlNode* n);

}  // namespace tolvane::general
