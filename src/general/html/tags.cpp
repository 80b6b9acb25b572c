/*
 * Turns a hand-written list of tag and category pairs into an array indexed by the tag's numeric
 * value, so that a lookup costs one bounds check and one load. The array is built at compile time
 * from the list and is read-only afterwards. A tag missing from the list keeps the zero value of
 * the enum, which is kInline, so kInline has to stay the first enumerator of TagCategory.
 */
#include "general/html/tags.hpp"

#include <array>
#include <cstddef>

namespace tolvane::general {

namespace {

// One row of the source list; it is read while the lookup array is built, not by the lookup
// itself.
struct Entry {
  GumboTag tag;
  TagCategory category;
};

using C = TagCategory;

// The order of rows has no effect on lookups, as each row writes its own slot. If a tag were
// listed twice, the later row would win without any message.
constexpr Entry kEntries[] = {
    {GUMBO_TAG_HEAD, C::kIgnored},
    {GUMBO_TAG_SCRIPT, C::kIgnored},
    {GUMBO_TAG_STYLE, C::kIgnored},
    {GUMBO_TAG_NOSCRIPT, C::kIgnored},
    {GUMBO_TAG_TEMPLATE, C::kIgnored},
    {GUMBO_TAG_TITLE, C::kIgnored},
    {GUMBO_TAG_IFRAME, C::kIgnored},
    {GUMBO_TAG_OBJECT, C::kIgnored},
    {GUMBO_TAG_EMBED, C::kIgnored},
    {GUMBO_TAG_VIDEO, C::kIgnored},
    {GUMBO_TAG_AUDIO, C::kIgnored},
    {GUMBO_TAG_CANVAS, C::kIgnored},
    {GUMBO_TAG_SELECT, C::kIgnored},
    {GUMBO_TAG_TEXTAREA, C::kIgnored},
    {GUMBO_TAG_BUTTON, C::kIgnored},
    {GUMBO_TAG_INPUT, C::kIgnored},
    {GUMBO_TAG_MAP, C::kIgnored},
    {GUMBO_TAG_NOFRAMES, C::kIgnored},
    {GUMBO_TAG_NOEMBED, C::kIgnored},

    {GUMBO_TAG_H1, C::kHeading},
    {GUMBO_TAG_H2, C::kHeading},
    {GUMBO_TAG_H3, C::kHeading},
    {GUMBO_TAG_H4, C::kHeading},
    {GUMBO_TAG_H5, C::kHeading},
    {GUMBO_TAG_H6, C::kHeading},

    {GUMBO_TAG_EM, C::kEmphasis},
    {GUMBO_TAG_I, C::kEmphasis},
    {GUMBO_TAG_CITE, C::kEmphasis},
    {GUMBO_TAG_DFN, C::kEmphasis},
    {GUMBO_TAG_VAR, C::kEmphasis},
    {GUMBO_TAG_STRONG, C::kStrong},
    {GUMBO_TAG_B, C::kStrong},
    {GUMBO_TAG_DEL, C::kStrike},
    {GUMBO_TAG_S, C::kStrike},
    {GUMBO_TAG_STRIKE, C::kStrike},

    {GUMBO_TAG_CODE, C::kCode},
    {GUMBO_TAG_KBD, C::kCode},
    {GUMBO_TAG_SAMP, C::kCode},
    {GUMBO_TAG_TT, C::kCode},
    {GUMBO_TAG_PRE, C::kPre},
    {GUMBO_TAG_LISTING, C::kPre},
    {GUMBO_TAG_XMP, C::kPre},
    {GUMBO_TAG_PLAINTEXT, C::kPre},

    {GUMBO_TAG_BR, C::kLineBreak},
    {GUMBO_TAG_WBR, C::kWordBreak},
    {GUMBO_TAG_HR, C::kRule},
    {GUMBO_TAG_IMG, C::kImage},
    {GUMBO_TAG_A, C::kLink},
    {GUMBO_TAG_Q, C::kInlineQuote},
    {GUMBO_TAG_BLOCKQUOTE, C::kBlockQuote},

    {GUMBO_TAG_UL, C::kList},
    {GUMBO_TAG_OL, C::kList},
    {GUMBO_TAG_MENU, C::kList},
    {GUMBO_TAG_DIR, C::kList},
    {GUMBO_TAG_LI, C::kListItem},
    {GUMBO_TAG_DT, C::kTerm},
    {GUMBO_TAG_DD, C::kDefinition},

    {GUMBO_TAG_TABLE, C::kTable},
    {GUMBO_TAG_TR, C::kRow},
    {GUMBO_TAG_TD, C::kCell},
    {GUMBO_TAG_TH, C::kCell},
    {GUMBO_TAG_CAPTION, C::kCaption},

    // Boxes without margins: a browser puts the next one on the next line,
    // with no gap (poems set line by line, e-mails written in <div>s); the
    // paragraphs inside them still get their empty lines.
    {GUMBO_TAG_ADDRESS, C::kBox},
    {GUMBO_TAG_ARTICLE, C::kBox},
    {GUMBO_TAG_ASIDE, C::kBox},
    {GUMBO_TAG_CENTER, C::kBox},
    {GUMBO_TAG_DETAILS, C::kBox},
    {GUMBO_TAG_DIV, C::kBox},
    {GUMBO_TAG_FIGCAPTION, C::kBox},
    {GUMBO_TAG_FOOTER, C::kBox},
    {GUMBO_TAG_FORM, C::kBox},
    {GUMBO_TAG_HEADER, C::kBox},
    {GUMBO_TAG_HGROUP, C::kBox},
    {GUMBO_TAG_LEGEND, C::kBox},
    {GUMBO_TAG_MAIN, C::kBox},
    {GUMBO_TAG_NAV, C::kBox},
    {GUMBO_TAG_SECTION, C::kBox},
    {GUMBO_TAG_SUMMARY, C::kBox},

    {GUMBO_TAG_BODY, C::kBlock},
    {GUMBO_TAG_DL, C::kBlock},
    {GUMBO_TAG_FIELDSET, C::kBlock},
    {GUMBO_TAG_FIGURE, C::kBlock},
    {GUMBO_TAG_HTML, C::kBlock},
    {GUMBO_TAG_P, C::kBlock},
    {GUMBO_TAG_THEAD, C::kBlock},
    {GUMBO_TAG_TBODY, C::kBlock},
    {GUMBO_TAG_TFOOT, C::kBlock},
};

// One more than the last enumerator's value, so that GUMBO_TAG_LAST itself still has a slot.
constexpr std::size_t kTags = static_cast<std::size_t>(GUMBO_TAG_LAST) + 1;

// Starts from an array of zeros and overwrites the listed slots. Because it runs in a constant
// expression, a tag value outside the array stops the build instead of writing past the end.
constexpr std::array<TagCategory, kTags> make_table() {
  std::array<TagCategory, kTags> table{};  // all kInline
  for (const Entry& e : kEntries) table[static_cast<std::size_t>(e.tag)] = e.category;
  return table;
}

constexpr std::array<TagCategory, kTags> kTable = make_table();

}  // namespace

// The cast to an unsigned type lets one comparison cover both ends: a negative value would become
// a huge index and fall back to kInline, like a value past the table.
TagCategory tag_category(GumboTag tag) {
  const auto i = static_cast<std::size_t>(tag);
  return i < kTable.size() ? kTable[i] : TagCategory::kInline;
}

}  // namespace tolvane::general
