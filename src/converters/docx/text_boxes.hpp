// Text boxes and shapes with text (w:txbxContent inside a drawing or a VML
// shape): where Word keeps them and in which order a reader takes them in.
// Shared by the Word converter and the general path's reading of Word
// files.
#pragma once

#include <libxml/tree.h>

#include <vector>

namespace tolvane::converters::docx {

// Whether n is mc:AlternateContent, Word's way of storing one thing twice
// (a DrawingML choice and a VML fallback, typically).
bool is_alternate_content(const xmlNode* n);

// The branch of an mc:AlternateContent to read: its first mc:Choice, else
// its mc:Fallback; nullptr when it has neither. The other branch shows the
// same thing and is never read.
const xmlNode* alternate_branch(const xmlNode* alternate);

// The text boxes (w:txbxContent elements) of a drawing, a VML picture or
// any element holding them, each once: of the alternatives only the branch
// above is looked into, and a box inside a box is left to the box that
// holds it. Boxes of one group or drawing canvas come top to bottom, then
// left to right, when every one of them has a position; otherwise, and
// between separate drawings, in document order.
std::vector<const xmlNode*> text_boxes(const xmlNode* n);

// Whether n stands inside a text box below `stop`.
bool inside_text_box(const xmlNode* n, const xmlNode* stop);

}  // namespace tolvane::converters::docx
