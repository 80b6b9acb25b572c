// What the HTML walker makes of each element: one category per tag, each
// category written by one small function of the walker. A tag not listed
// is inline (a span, a font, an element the parser does not know): its
// content goes on as it is.
#pragma once

#include <gumbo.h>

namespace tolvane::general {

enum class TagCategory : unsigned char {
  kInline,
  kIgnored,      // scripts, styles, the head, forms' controls: nothing of them
  kHeading,      // h1…h6
  kEmphasis,     // em, i, cite, dfn, var
  kStrong,       // strong, b
  kStrike,       // del, s, strike
  kCode,         // code, kbd, samp, tt: inline code
  kPre,          // pre, listing, xmp, plaintext: a fenced block
  kLineBreak,    // br
  kWordBreak,    // wbr
  kRule,         // hr
  kImage,        // img
  kLink,         // a
  kInlineQuote,  // q
  kBlockQuote,   // blockquote
  kList,         // ul, ol, menu, dir
  kListItem,     // li
  kTerm,         // dt
  kDefinition,   // dd
  kTable,
  kRow,          // tr
  kCell,         // td, th
  kCaption,
  kBox,          // div, section…: a line of its own, no gap
  kBlock,        // p, body, dl…: an empty line before and after
};

// The category of an element in the HTML namespace (drawings are the
// walker's own case).
TagCategory tag_category(GumboTag tag);

}  // namespace tolvane::general
