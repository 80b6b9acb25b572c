// Text boxes and shapes with text: their paragraphs follow the paragraph
// that anchors them, each box once, in reading order.
#include <gtest/gtest.h>

#include <string>

#include "package_builder.hpp"

using namespace docx_test;

namespace {

// Each piece starts with a blank because convert_shapes splices the text in straight after a tag
// name. The helpers below also write the prefixes w, wp, a and v, which are not declared here.
const std::string kShapeNs =
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
    R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape")"
    R"( xmlns:wpg="http://schemas.microsoft.com/office/word/2010/wordprocessingGroup")"
    R"( xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")";

std::string box_content(const std::string& paragraphs) { return "<w:txbxContent>" + paragraphs + "</w:txbxContent>"; }

// A DrawingML shape with text, placed at (x, y) in its group.
std::string wsp(const std::string& paragraphs, int x = 0, int y = 0) {
  // The extent is fixed, so boxes in a group differ only in their offset. A case that tests order
  // has to set x and y; left out, both are 0.
  return "<wps:wsp><wps:spPr><a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\"/><a:ext cx=\"10\" cy=\"10\"/></a:xfrm></wps:spPr><wps:txbx>" + box_content(paragraphs) +
         "</wps:txbx></wps:wsp>";
}
// Takes one shape or a whole wpg:wgp group. The result is not wrapped in a run, so callers add the
// w:r. The name "Cuadro" appears in no expected text: it must not leak into the Markdown.
std::string drawing_of(const std::string& shape) {
  return "<w:drawing><wp:anchor><wp:docPr id=\"3\" name=\"Cuadro\"/><a:graphic><a:graphicData>" + shape +
         "</a:graphicData></a:graphic></wp:anchor></w:drawing>";
}
// With the default style the shape carries no position at all, which is what the document order
// case needs.
std::string vml_box(const std::string& paragraphs, const std::string& style = "") {
  return "<v:shape style=\"" + style + "\"><v:textbox>" + box_content(paragraphs) + "</v:textbox></v:shape>";
}
// Word's usual storage: the DrawingML shape, and a VML copy for older readers.
std::string stored_twice(const std::string& paragraphs) {
  // Both branches hold the same paragraphs, so a converter that read Choice and Fallback would
  // give each text twice. This is already a complete run and goes directly inside a w:p.
  return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" + drawing_of(wsp(paragraphs)) +
         "</mc:Choice><mc:Fallback><w:pict>" + vml_box(paragraphs) + "</w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

tolvane::postprocess::ConversionResult convert_shapes(const TempFolder& c, const std::string& body,
                                                       ZipMembers extra = {}) {
  std::string doc = document(body);
  // 11 is the length of "<w:document", so the declarations land among the attributes of the root
  // element. document() must write that tag literally: if find gave npos, the sum would wrap round
  // to offset 10.
  doc.insert(doc.find("<w:document") + 11, kShapeNs);
  ZipMembers parts{{"word/document.xml", doc}};
  for (auto& e : extra) parts.push_back(std::move(e));
  // The stem "cuadros" comes back in the picture name that the last test expects,
  // cuadros_img01.png.
  const fs::path path = c.dir() / "cuadros.docx";
  write_zip(path, parts);
  return tolvane::converters::docx_to_markdown(path, c.dir());
}

// Its tests run under the name Word/TextBoxes, so the plain TEST at the end can use the suite name
// TextBoxes without this fixture.
class TextBoxes : public ::testing::TestWithParam<DocCase> {};

TEST_P(TextBoxes, KeepTheirWords) {
  TempFolder c;
  // Every case gets the style H2, but only the first uses it: "Nota" becomes "## Nota" through the
  // style's name, "heading 2".
  const auto res = convert_shapes(
      c, GetParam().body,
      {{"word/styles.xml", styles(R"(<w:style w:styleId="H2"><w:name w:val="heading 2"/></w:style>)")}});
  EXPECT_EQ(res.text, GetParam().expected);
  EXPECT_TRUE(res.avisos.empty());
}

// The first case puts runs on both sides of the box, so the anchor paragraph must be joined whole
// before the box follows. In the group, offsets (0, 900), (500, 100) and (10, 100) sort by y and
// then x, giving izquierda, derecha, abajo. The VML styles list left and top in different orders,
// so they must be read by key. Case names become test names: keep them unique, with only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Word, TextBoxes,
    ::testing::Values(
        DocCase{"read_once_after_its_paragraph",
                "<w:p>" + r("Antes ") + stored_twice(p("Nota", "<w:pStyle w:val=\"H2\"/>") + "<w:p>" +
                                                     r("en ") + r("negrita", "<w:b/>") + "</w:p>") +
                    r("del cuadro") + "</w:p>" + p("Después"),
                "Antes del cuadro\n\n## Nota\n\nen **negrita**\n\nDespués"},
        DocCase{"anchor_without_text", "<w:p>" + stored_twice(p("solo el cuadro")) + "</w:p>", "solo el cuadro"},
        DocCase{"list_and_equation_inside",
                "<w:p><w:r>" + drawing_of(wsp(item("uno", "5") + item("dos", "5") + "<w:p><m:oMath><m:r><m:t>x²</m:t>"
                                                                                      "</m:r></m:oMath></w:p>")) +
                    "</w:r></w:p>",
                "1. uno\n2. dos\n\n$$x²$$"},
        DocCase{"in_a_table_cell",
                "<w:tbl><w:tr><w:tc>" + p("a") + "</w:tc><w:tc><w:p>" + r("b") + stored_twice(p("caja")) +
                    "</w:p></w:tc></w:tr><w:tr><w:tc>" + p("c") + "</w:tc><w:tc>" + p("d") + "</w:tc></w:tr></w:tbl>",
                "| a | b <br> caja |\n| --- | --- |\n| c | d |"},
        DocCase{"group_top_to_bottom_then_left_to_right",
                "<w:p><w:r>" + drawing_of("<wpg:wgp>" + wsp(p("abajo"), 0, 900) + wsp(p("derecha"), 500, 100) +
                                          wsp(p("izquierda"), 10, 100) + "</wpg:wgp>") +
                    "</w:r></w:p>",
                "izquierda\n\nderecha\n\nabajo"},
        DocCase{"vml_group",
                "<w:p><w:r><w:pict><v:group>" + vml_box(p("segundo"), "position:absolute;left:0;top:300") +
                    vml_box(p("primero"), "position:absolute;top:20pt;left:40pt") + "</v:group></w:pict></w:r></w:p>",
                "primero\n\nsegundo"},
        DocCase{"without_positions_in_document_order",
                "<w:p><w:r><w:pict>" + vml_box(p("uno")) + vml_box(p("dos")) + "</w:pict></w:r></w:p>",
                "uno\n\ndos"},
        DocCase{"box_in_a_box",
                "<w:p><w:r>" + drawing_of(wsp("<w:p>" + r("fuera") + "<w:r>" + drawing_of(wsp(p("dentro"))) +
                                              "</w:r></w:p>" + p("fuera 2"))) +
                    "</w:r></w:p>",
                "fuera\n\ndentro\n\nfuera 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextBoxes, APictureInABoxIsTakenOnceInTheBox) {
  TempFolder c;
  // stored_twice copies this paragraph into both branches, so rId1 is referenced twice in the
  // document.
  const std::string picture = "<w:p>" + drawing("rId1", "descr=\"logo\"") + "</w:p>";
  // The relationship target is relative to word/, so it has to match the media part added beside
  // it.
  const auto res = convert_shapes(c, "<w:p>" + r("ancla") + stored_twice(p("pie") + picture) + "</w:p>",
                                  {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/image1.png"))},
                                   {"word/media/image1.png", "png"}});
  // Reading the fallback as well would repeat "pie" and the picture line.
  EXPECT_EQ(res.text, "ancla\n\npie\n\n![logo](assets/cuadros_img01.png)");
}

}  // namespace
