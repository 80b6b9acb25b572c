/*
 * Checks the category that tag_category gives to every GumboTag value from 0 to GUMBO_TAG_LAST,
 * and to one value past it. A single table holds the tags that have a category of their own. One
 * test walks that table directly; the other inverts it to find the tags it leaves out and expects
 * kInline for them. Between them no value in the range goes unchecked, so moving a tag to another
 * category means moving it in the table too.
 */
#include "general/html/tags.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tolvane::general {
namespace {

using C = TagCategory;

// What the walker has always made of each tag it knows. A tag dropped from
// the table, or filed under the wrong category, changes the Markdown of
// every page that uses it; a tag not listed here reads as inline.
const std::map<C, std::vector<GumboTag>>& known() {
  // Built once, on the first call, and handed out by reference, so both tests read the same map.
  static const std::map<C, std::vector<GumboTag>> k{
      {C::kIgnored,
       {GUMBO_TAG_HEAD, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_TEMPLATE,
        GUMBO_TAG_TITLE, GUMBO_TAG_IFRAME, GUMBO_TAG_OBJECT, GUMBO_TAG_EMBED, GUMBO_TAG_VIDEO,
        GUMBO_TAG_AUDIO, GUMBO_TAG_CANVAS, GUMBO_TAG_SELECT, GUMBO_TAG_TEXTAREA, GUMBO_TAG_BUTTON,
        GUMBO_TAG_INPUT, GUMBO_TAG_MAP, GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOEMBED}},
      {C::kHeading, {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6}},
      {C::kEmphasis, {GUMBO_TAG_EM, GUMBO_TAG_I, GUMBO_TAG_CITE, GUMBO_TAG_DFN, GUMBO_TAG_VAR}},
      {C::kStrong, {GUMBO_TAG_STRONG, GUMBO_TAG_B}},
      {C::kStrike, {GUMBO_TAG_DEL, GUMBO_TAG_S, GUMBO_TAG_STRIKE}},
      {C::kCode, {GUMBO_TAG_CODE, GUMBO_TAG_KBD, GUMBO_TAG_SAMP, GUMBO_TAG_TT}},
      {C::kPre, {GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_XMP, GUMBO_TAG_PLAINTEXT}},
      {C::kLineBreak, {GUMBO_TAG_BR}},
      {C::kWordBreak, {GUMBO_TAG_WBR}},
      {C::kRule, {GUMBO_TAG_HR}},
      {C::kImage, {GUMBO_TAG_IMG}},
      {C::kLink, {GUMBO_TAG_A}},
      {C::kInlineQuote, {GUMBO_TAG_Q}},
      {C::kBlockQuote, {GUMBO_TAG_BLOCKQUOTE}},
      {C::kList, {GUMBO_TAG_UL, GUMBO_TAG_OL, GUMBO_TAG_MENU, GUMBO_TAG_DIR}},
      {C::kListItem, {GUMBO_TAG_LI}},
      {C::kTerm, {GUMBO_TAG_DT}},
      {C::kDefinition, {GUMBO_TAG_DD}},
      {C::kTable, {GUMBO_TAG_TABLE}},
      {C::kRow, {GUMBO_TAG_TR}},
      {C::kCell, {GUMBO_TAG_TD, GUMBO_TAG_TH}},
      {C::kCaption, {GUMBO_TAG_CAPTION}},
      {C::kBox,
       {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_CENTER, GUMBO_TAG_DETAILS,
        GUMBO_TAG_DIV, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FOOTER, GUMBO_TAG_FORM, GUMBO_TAG_HEADER,
        GUMBO_TAG_HGROUP, GUMBO_TAG_LEGEND, GUMBO_TAG_MAIN, GUMBO_TAG_NAV, GUMBO_TAG_SECTION,
        GUMBO_TAG_SUMMARY}},
      {C::kBlock,
       {GUMBO_TAG_BODY, GUMBO_TAG_DL, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGURE, GUMBO_TAG_HTML, GUMBO_TAG_P,
        GUMBO_TAG_THEAD, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT}},
  };
  return k;
}

TEST(HtmlTags, EveryKnownTagKeepsItsCategory) {
  // EXPECT rather than ASSERT lets one run report all the misfiled tags, each by its name.
  for (const auto& [category, tags] : known())
    for (const GumboTag tag : tags)
      EXPECT_EQ(tag_category(tag), category) << gumbo_normalized_tagname(tag);
}

TEST(HtmlTags, EveryOtherTagIsInline) {
  // Turned round to tag → category so that the loop below needs one lookup per tag. A tag listed
  // twice would keep the later category here, but the test above would already fail for one of the
  // two.
  std::map<GumboTag, C> listed;
  for (const auto& [category, tags] : known())
    for (const GumboTag tag : tags) listed[tag] = category;
  // The bound is inclusive: GUMBO_TAG_LAST itself must read as inline as well.
  for (int t = 0; t <= GUMBO_TAG_LAST; ++t) {
    const auto tag = static_cast<GumboTag>(t);
    if (listed.count(tag) == 0) {
      EXPECT_EQ(tag_category(tag), C::kInline) << gumbo_normalized_tagname(tag);
    }
  }
  // A value beyond the parser's list reads as inline rather than past the table.
  EXPECT_EQ(tag_category(static_cast<GumboTag>(GUMBO_TAG_LAST + 1)), C::kInline);
}

}  // namespace
}  // namespace tolvane::general
