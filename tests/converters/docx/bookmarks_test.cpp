// Internal links: tables of contents and cross-references lead to the
// heading's anchor or to an anchor at the bookmark; a link to a bookmark
// that is not there keeps its text.
#include <gtest/gtest.h>

#include <string>

#include "package_builder.hpp"

using namespace docx_test;

namespace {

// Checks that links inside a document reach their target after conversion. Each case pairs
// bookmarks with hyperlinks or fields that name them, and the outcome depends on where the
// bookmark sits: a heading is reached through the anchor made from its text, while other
// paragraphs get an explicit anchor element. The two styles here exist so that some paragraphs
// become headings. Links may come before or after their bookmark, so the result cannot depend on
// reading order.
const std::string kStyles = styles(R"(<w:style w:styleId="H1"><w:name w:val="heading 1"/></w:style>)"
                                   R"(<w:style w:styleId="H2"><w:name w:val="heading 2"/></w:style>)");

// The id is the same for all bookmarks here, so a document with several of them tells them apart
// by name.
std::string bookmark(const std::string& name) { return "<w:bookmarkStart w:id=\"0\" w:name=\"" + name + "\"/>"; }
std::string link(const std::string& anchor, const std::string& text) {
  return "<w:hyperlink w:anchor=\"" + anchor + "\" w:history=\"1\">" + r(text) + "</w:hyperlink>";
}
// An empty mark leaves out the start of the bookmark but not its end, so the end then stands alone
// and must do no harm. This gives a heading that no link can reach but that still counts among
// repeated titles.
std::string heading(const std::string& text, const std::string& mark, const std::string& style = "H1") {
  return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>" + (mark.empty() ? "" : bookmark(mark)) +
         r(text) + "<w:bookmarkEnd w:id=\"0\"/></w:p>";
}

// A field as Word writes it in runs: begin, instruction, separator, the
// result's runs, end.
std::string field(const std::string& instr, const std::string& result_runs) {
  return R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve">)" + instr +
         R"(</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)" + result_runs +
         R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)";
}

class InternalLinks : public ::testing::TestWithParam<DocCase> {};

// One check serves all the cases, with the heading styles always present in the package.
TEST_P(InternalLinks, LeadToTheirPlace) {
  TempFolder c;
  const auto res = convert(c, GetParam().body, {{"word/styles.xml", kStyles}});
  EXPECT_EQ(res.text, GetParam().expected);
  // All these links have a target or ask for none, so a warning here would mean that a bookmark
  // was missed.
  EXPECT_TRUE(res.avisos.empty());
}

// The anchor of a heading is its text in lower case without punctuation or emphasis marks, with
// spaces as hyphens: "1.2 Métodos: ¿qué_es? a-b" gives "12-métodos-qué_es-a-b", keeping accents,
// underscores and hyphens. Elsewhere the bookmark's own name is the anchor, placed after a list
// marker so that the item stays an item. A bookmark between paragraphs passes over the empty one
// and lands on "Inicio". A REF field links when it has the \h switch and is plain text without it.
// Bookmarks that nothing points to leave no trace.
INSTANTIATE_TEST_SUITE_P(
    Word, InternalLinks,
    ::testing::Values(
        // Repeated titles take "-1", "-2"... in document order, counting
        // headings that no link leads to.
        DocCase{"table_of_contents",
                "<w:p>" + link("_Toc1", "Introducción") + "</w:p><w:p>" + link("_Toc2", "Uso") + "</w:p><w:p>" +
                    link("_Toc3", "Introducción") + "</w:p>" + heading("Introducción", "_Toc1") +
                    heading("Uso", "_Toc2", "H2") + heading("Introducción", "") + heading("Introducción", "_Toc3"),
                "[Introducción](#introducción)\n\n[Uso](#uso)\n\n[Introducción](#introducción-2)\n\n"
                "# Introducción\n\n## Uso\n\n# Introducción\n\n# Introducción"},
        DocCase{"heading_punctuation_and_emphasis",
                "<w:p>" + link("_Toc9", "ir") + "</w:p><w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr>" + bookmark("_Toc9") +
                    r("1.2", "<w:b/>") + r(" Métodos: ¿qué_es? a-b") + "</w:p>",
                "[ir](#12-métodos-qué_es-a-b)\n\n# **1.2** Métodos: ¿qué_es? a-b"},
        DocCase{"cross_reference_in_a_paragraph",
                "<w:p>" + r("Véase la ") + link("_Ref5", "figura 1") + r(" más abajo.") + "</w:p>" +
                    "<w:p>" + bookmark("_Ref5") + r("Figura 1: el esquema") + "</w:p>",
                "Véase la [figura 1](#_Ref5) más abajo.\n\n<a id=\"_Ref5\"></a>Figura 1: el esquema"},
        DocCase{"bookmark_between_paragraphs_and_backwards_link",
                bookmark("arriba") + p("") + p("Inicio") + "<w:p>" + link("arriba", "volver") + "</w:p>",
                "<a id=\"arriba\"></a>Inicio\n\n[volver](#arriba)"},
        DocCase{"list_item_keeps_its_marker",
                "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr>" +
                    bookmark("paso") + r("Paso uno") + "</w:p><w:p>" + link("paso", "el paso") + "</w:p>",
                "1. <a id=\"paso\"></a>Paso uno\n\n[el paso](#paso)"},
        DocCase{"cross_reference_field",
                "<w:p>" + r("Como muestra la ") + field(" REF _Ref77 \\h ", r("Tabla ") + r("2", "<w:b/>")) + r(".") +
                    "</w:p><w:p>" + bookmark("_Ref77") + r("Tabla 2: datos") + "</w:p>",
                "Como muestra la [Tabla **2**](#_Ref77).\n\n<a id=\"_Ref77\"></a>Tabla 2: datos"},
        DocCase{"simple_hyperlink_field_and_plain_reference",
                R"(<w:p><w:fldSimple w:instr=" HYPERLINK \l &quot;meta&quot; ">)" + r("la meta") +
                    "</w:fldSimple>" + field(" REF meta ", r(" (sin enlace)")) + "</w:p>" +
                    heading("Meta", "meta"),
                "[la meta](#meta) (sin enlace)\n\n# Meta"},
        DocCase{"bookmarks_no_link_leads_to_leave_nothing",
                "<w:p>" + bookmark("_GoBack") + r("texto") + "</w:p>" + heading("Título", "_Toc7"), "texto\n\n# Título"}),
    [](const auto& info) { return std::string(info.param.name); });

// No bookmark exists in this document, so both links fail.
TEST(InternalLinks, ALinkToAMissingBookmarkKeepsItsTextWithOneWarning) {
  TempFolder c;
  const auto res = convert(c, "<w:p>" + r("Ver ") + link("_Ref404", "la tabla") + r(" y ") + link("otro", "aquello") +
                                  "</w:p>");
  // The sentence must read on as if the links had never been there, with its spaces intact.
  EXPECT_EQ(res.text, "Ver la tabla y aquello");
  // Two different names are missing but a single entry is expected: the message names no bookmark,
  // so repeats add nothing.
  EXPECT_EQ(res.avisos, (tolvane::postprocess::Warnings{
                            "enlaces internos a marcadores que no están en el documento: se dejó su texto sin enlace"}));
}

}  // namespace
