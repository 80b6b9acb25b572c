// The lenient reading of Word documents, for those the Word converter
// refuses.
#include <gtest/gtest.h>

#include <string>

#include "../../support/zip_writer.hpp"
#include "../reading.hpp"

#if __has_include("converters/docx/docx_markdown.hpp")
#include "converters/docx/deep_nesting.hpp"
#include "converters/docx/docx_markdown.hpp"
#include "converters/docx/omml.hpp"
// Defined when the Word converter's headers are on the include path. Tests that check the lenient
// reading against that converter use it: with the macro set they call the converter or compare
// warnings with its constants, and without it those checks are weakened or left out, so the file
// still builds.
#define TOLVANE_TEST_WITH_WORD_CONVERTER 1
#endif

using tolvane::postprocess::Warnings;
using tolvane::testing::read_failure;
using tolvane::testing::read_path;
using tolvane::testing::ScratchDir;
using tolvane::testing::ZipWriter;

namespace {

// Starts with a space so that it can be joined straight onto a tag name, as in "<w:document" +
// kNs. It declares w, r, a and wp; tests that need the equation, text box or compatibility
// prefixes declare them on their own elements.
const std::string kNs =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")";

// The body goes in as raw XML with no escaping, so callers pass well-formed markup unless damage
// is what they test.
std::string document(const std::string& body) {
  return "<w:document" + kNs + "><w:body>" + body + "</w:body></w:document>";
}
// The text is pasted unescaped, so it must not hold a bare < or &. An empty ppr leaves out the
// w:pPr element altogether, and xml:space="preserve" keeps blanks at the ends of the text
// significant.
std::string p(const std::string& text, const std::string& ppr = "") {
  return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") +
         "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}
// The id is what a paragraph's w:pStyle refers to, and the name is what the style is called.
// Keeping them apart lets a localised id such as "Ttulo1" be recognised as a heading through its
// name, "heading 1".
std::string style(const std::string& id, const std::string& name) {
  return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name +
         "\"/></w:style>";
}
// Levels count from 0, so level 1 is a nested item. The list number is fixed at 3: a test that
// wants the list format to be known must define a w:num with that id, as the bullet list test
// does.
std::string item(const std::string& text, int level) {
  return p(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
                     "\"/><w:numId w:val=\"3\"/></w:numPr>");
}
// The ids are those that full_body() uses: rImg on the picture and rWeb on the hyperlink. The
// picture's target is relative to word/, so it leads to word/media/image1.png, while the link is
// marked External and is kept as a URL.
const std::string kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rImg" Type="t" Target="media/image1.png"/>)"
    R"(<Relationship Id="rWeb" Type="t" Target="https://example.com/x_y" TargetMode="External"/>)"
    "</Relationships>";
// Only the eight bytes of the PNG signature, which is enough because the picture is embedded
// without being drawn. In base64 they give the "iVBORw0KGgo=" expected in kFullMarkdown.
const std::string kPng = "\x89PNG\r\n\x1a\n";

// A document with something of everything the lenient reading keeps.
std::string full_body() {
  // The heading depends on styles.xml, since "Ttulo1" means something only through the style's
  // name there. The deleted text "borrado" and the field instruction "PAGE" are put in so that the
  // exact comparison fails if either leaks into the result.
  return p("Informe de señal", "<w:pStyle w:val=\"Ttulo1\"/>") +
         p("El parámetro max_retry_count vale *3*; _privado_") + p("# no es título") +
         item("uno", 0) + item("dos", 1) +
         "<w:p><w:r><w:t>Ver </w:t></w:r><w:hyperlink r:id=\"rWeb\"><w:r><w:t>la guía</w:t></w:r>"
         "</w:hyperlink><w:del><w:r><w:delText>borrado</w:delText></w:r></w:del>"
         "<w:r><w:instrText>PAGE</w:instrText></w:r></w:p>"
         "<w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"x\" descr=\"Logo\"/>"
         "<a:graphic><a:graphicData><a:blip r:embed=\"rImg\"/></a:graphicData></a:graphic>"
         "</wp:inline></w:drawing></w:r></w:p>"
         "<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" +
         p("Cabecera") + "</w:tc></w:tr><w:tr><w:tc>" + p("a|b") + p("segundo") + "</w:tc><w:tc>" +
         p("c") + "</w:tc></w:tr></w:tbl>";
}

// Shows the escaping rules: underscores inside max_retry_count stay bare, while those around
// "privado", the asterisks, the leading # and the pipe in a cell get a backslash. The header cell
// spans two columns, so an empty cell fills the row to the width of the next one. Two paragraphs
// in a cell are joined with <br>.
const std::string kFullMarkdown =
    "# Informe de señal\n\n"
    "El parámetro max_retry_count vale \\*3\\*; \\_privado\\_\n\n"
    "\\# no es título\n\n"
    "- uno\n"
    "  - dos\n\n"
    "Ver [la guía](https://example.com/x_y)\n\n"
    "![Logo](data:image/png;base64,iVBORw0KGgo=)\n\n"
    "| Cabecera |   |\n"
    "| --- | --- |\n"
    "| a\\|b <br> segundo | c |";

// The numbering part breaks off inside its first w:lvl, so nothing says whether list 3 is numbered
// or bulleted. The items must still come out as bullets at their levels, with one warning for the
// damaged part and another for the numbers that may be lost. The other parts are whole and must
// read as usual.
TEST(DocxReader, ABrokenNumberingPartIsDoneWithout) {
  ScratchDir dir;
  ZipWriter()
      .add("word/document.xml", document(full_body()))
      .add("word/_rels/document.xml.rels", kRels)
      .add("word/styles.xml", "<w:styles" + kNs + ">" + style("Ttulo1", "heading 1") + "</w:styles>")
      .add("word/numbering.xml", "<w:numbering" + kNs + "><w:abstractNum w:abstractNumId=\"0\"><w:lvl")
      .add("word/media/image1.png", kPng)
      .write(dir / "roto.docx");
  // Both the text and the warnings are compared whole, so an extra warning or a change in their
  // order fails the test too.
  const auto r = read_path(dir / "roto.docx");
  EXPECT_EQ(r.text, kFullMarkdown);
  EXPECT_EQ(r.avisos,
            (Warnings{"la parte «word/numbering.xml» tiene XML dañado; se leyó lo que se pudo recuperar",
                      "lectura simplificada: las listas numeradas se escribieron como viñetas, sin sus "
                      "números"}));
#ifdef TOLVANE_TEST_WITH_WORD_CONVERTER
  // The Word converter refuses this file; that is what brings it here.
  EXPECT_ANY_THROW(tolvane::converters::docx_to_markdown(dir / "roto.docx", dir.path(), "assets", "roto"));
#endif
}

TEST(DocxReader, ContentOnlyPointedAtIsNamedInTheWarnings) {
  // Another format's chunks and subdocuments, in the body and in a cell:
  // each kind is named once, and the text around them is kept.
  ScratchDir dir;
  // The ids rC and rS have no relationships part to resolve them, so the warnings have to come
  // from the elements themselves. The HTML member is in the archive, but its word "importado" must
  // not reach the text.
  ZipWriter()
      .add("word/document.xml",
           document(p("uno") + R"(<w:altChunk r:id="rC"/><w:subDoc r:id="rS"/><w:altChunk r:id="rC"/>)" +
                    "<w:tbl><w:tr><w:tc>" + p("a") + R"(<w:subDoc r:id="rS"/></w:tc><w:tc>)" + p("b") +
                    "</w:tc></w:tr></w:tbl>" + p("dos")))
      .add("word/afchunk.htm", "<html><body>importado</body></html>")
      .write(dir / "apuntes.docx");
  const auto r = read_path(dir / "apuntes.docx");
  // The table's first row serves as the Markdown header row, and the subdocument inside the first
  // cell leaves no trace in it.
  EXPECT_EQ(r.text, "uno\n\n| a | b |\n| --- | --- |\n\ndos");
#ifdef TOLVANE_TEST_WITH_WORD_CONVERTER
  // Three pointers in the body and one in a cell give two warnings, one for each kind, with the
  // chunk first. Using the converter's own constants ties both readings to the same wording.
  EXPECT_EQ(r.avisos, (Warnings{std::string(tolvane::converters::kAltChunkWarning),
                                std::string(tolvane::converters::kSubDocWarning)}));
#else
  // Without the converter's constants to compare with, only the number of warnings is checked.
  EXPECT_EQ(r.avisos.size(), 2u);
#endif
}

// The format is found in steps: the item names list 3, w:num 3 points to abstract list 7, and
// level 0 of that is "bullet". As bullets have no numbers to lose, the simplified-list warning
// must not appear, unlike in the test with the broken numbering part.
TEST(DocxReader, BulletListsLoseNothingAndDrawNoWarning) {
  ScratchDir dir;
  ZipWriter()
      .add("word/document.xml", document(item("uno", 0)))
      .add("word/numbering.xml",
           "<w:numbering" + kNs +
               "><w:abstractNum w:abstractNumId=\"7\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
               "</w:lvl></w:abstractNum><w:num w:numId=\"3\"><w:abstractNumId w:val=\"7\"/></w:num>"
               "</w:numbering>")
      .write(dir / "vinetas.docx");
  const auto r = read_path(dir / "vinetas.docx");
  EXPECT_EQ(r.text, "- uno");
  EXPECT_TRUE(r.avisos.empty());
}

// With no usable style names, three clues remain. The id "Heading2" gives level 2 by its own
// digit, an outline level of 2 gives level 3 because outline levels count from 0, and "Normal"
// stays plain text.
TEST(DocxReader, WithoutStylesHeadingsComeFromStyleIdsAndOutlineLevels) {
  ScratchDir dir;
  ZipWriter()
      .add("word/document.xml",
           document(p("Uno", "<w:pStyle w:val=\"Heading2\"/>") + p("Dos", "<w:outlineLvl w:val=\"2\"/>") +
                    p("Tres", "<w:pStyle w:val=\"Normal\"/>")))
      .add("word/styles.xml", "no es XML")
      .write(dir / "estilos.docx");
  const auto r = read_path(dir / "estilos.docx");
  EXPECT_EQ(r.text, "## Uno\n\n### Dos\n\nTres");
  // A part with no XML to recover is reported as left out, which is a different message from the
  // one for a part that was read in part.
  EXPECT_EQ(r.avisos, (Warnings{"la parte «word/styles.xml» está dañada y se omitió"}));
}

// The cut at 400 characters depends on the length of kNs, which takes up nearly 300 of them. The
// first paragraph fits whole and the text stops inside the second one's opening w:t tag. Adding a
// namespace to kNs would move the cut back into the first paragraph, so the number would have to
// grow with it.
TEST(DocxReader, ADamagedMainPartIsReadAsFarAsItGoes) {
  ScratchDir dir;
  ZipWriter()
      .add("word/document.xml", document(p("Primero") + p("Segundo")).substr(0, 400))
      .write(dir / "cortado.docx");
  const auto r = read_path(dir / "cortado.docx");
  // rfind with position 0 is a prefix test. What the parser makes of the broken second paragraph
  // is left open, and the text is printed on failure.
  EXPECT_EQ(r.text.rfind("Primero", 0), 0u) << r.text;
  EXPECT_EQ(r.avisos,
            (Warnings{"la parte «word/document.xml» tiene XML dañado; se leyó lo que se pudo recuperar"}));
}

// Equations as Word's equation editor writes them: the runs of an m:oMath
// hold their text in m:t, which the reading of w:t never sees.
TEST(DocxReader, EquationsAreKeptAsLatexMath) {
  // Put on each m:oMath because kNs does not declare the m prefix.
  const std::string m = R"( xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")";
  const auto run = [](const std::string& t) { return "<m:r><m:t>" + t + "</m:t></m:r>"; };
  // Expected as \frac{a}{b}, the numerator first.
  const std::string fraction =
      "<m:f><m:num>" + run("a") + "</m:num><m:den>" + run("b") + "</m:den></m:f>";
  // The same kind of equation in six settings: alone in a paragraph, amid text, with an unknown
  // element, in a table cell, in a heading and in a list item. The unknown m:nuevo checks that its
  // contents, "z", are kept even though the element itself is not understood.
  const std::string body =
      "<w:p><m:oMathPara><m:oMath" + m + ">" + fraction + run("=c") + "</m:oMath></m:oMathPara></w:p>" +
      "<w:p><w:r><w:t xml:space=\"preserve\">Cuesta $5 si </w:t></w:r><m:oMath" + m + ">" + run("x≤1") +
      "</m:oMath><w:r><w:t xml:space=\"preserve\"> y a_b*</w:t></w:r></w:p>" +
      "<w:p><m:oMath" + m + ">" + run("y=") + "<m:nuevo>" + run("z") + "</m:nuevo></m:oMath></w:p>" +
      "<w:tbl><w:tr><w:tc><w:p><m:oMathPara><m:oMath" + m + ">" + run("|x|") +
      "</m:oMath></m:oMathPara></w:p></w:tc><w:tc>" + p("$ llano") + "</w:tc></w:tr></w:tbl>" +
      "<w:p><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><m:oMathPara><m:oMath" + m + ">" + run("E=m") +
      "</m:oMath></m:oMathPara></w:p>" +
      "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr><m:oMath" + m + ">" +
      run("n") + "</m:oMath></w:p>";
  ScratchDir dir;
  ZipWriter().add("word/document.xml", document(body)).write(dir / "formulas.docx");
  const auto r = read_path(dir / "formulas.docx");
  // An equation alone in its paragraph gets $$, while one in running text, a cell, a heading or a
  // list item gets a single $. A literal dollar is escaped beside an equation, as in "\$5", where
  // it could be taken for a delimiter, but stays bare in the cell "$ llano" that has none. Pipes
  // are escaped in the cell's equation, or they would split it.
  EXPECT_EQ(r.text,
            "$$\\frac{a}{b}=c$$\n\n"
            "Cuesta \\$5 si $x\\leq1$ y a_b\\*\n\n"
            "$$y=z$$\n\n"
            "| $\\|x\\|$ | $ llano |\n| --- | --- |\n\n"
            "## $E=m$\n\n"
            "- $n$");
  // The first warning comes from m:nuevo. The second comes from the list item, whose list 3 has no
  // numbering part to say that it is bulleted.
  EXPECT_EQ(r.avisos, (Warnings{"ecuación de Word con una construcción no reconocida: revisa el original",
                                "lectura simplificada: las listas numeradas se escribieron como viñetas, sin sus "
                                "números"}));
}

// Text boxes follow the paragraph that anchors them, as in the Word
// converter: stored twice but read once, kept in their cell, a group's
// boxes top to bottom.
TEST(DocxReader, TextBoxesFollowTheirParagraph) {
  const std::string ns =
      R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
      R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape")"
      R"( xmlns:v="urn:schemas-microsoft-com:vml")";
  // The y offset is what places a box within a group, so it decides the reading order there.
  const auto box = [](const std::string& text, int y) {
    return "<wps:wsp><wps:spPr><a:xfrm><a:off x=\"0\" y=\"" + std::to_string(y) +
           "\"/></a:xfrm></wps:spPr><wps:txbx><w:txbxContent>" + p(text) +
           "</w:txbxContent></wps:txbx></wps:wsp>";
  };
  // Wraps one text box the way Word saves it: DrawingML in mc:Choice and the same text again as
  // VML in mc:Fallback. Reading both branches would repeat the text, so exactly one copy must come
  // out.
  const auto twice = [&](const std::string& drawingml, const std::string& text) {
    return "<w:r><mc:AlternateContent" + ns + "><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor>"
           "<a:graphic><a:graphicData>" + drawingml + "</a:graphicData></a:graphic></wp:anchor></w:drawing>"
           "</mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>" + p(text) +
           "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
  };
  // The group lists "dos" at y=50 before "uno" at y=5, so document order would give the wrong
  // result and only sorting by position gives "uno" first. Its fallback holds "uno dos" as a
  // single paragraph, which would show up on one line if that branch were read instead.
  const std::string body =
      "<w:p><w:r><w:t>Ancla</w:t></w:r>" + twice("<wpg:wgp xmlns:wpg=\"g\">" + box("dos", 50) + box("uno", 5) +
                                                 "</wpg:wgp>", "uno dos") + "</w:p>" +
      "<w:tbl><w:tr><w:tc>" + p("a") + "</w:tc><w:tc><w:p>" + twice(box("caja", 0), "caja") +
      "</w:p></w:tc></w:tr></w:tbl>";
  ScratchDir dir;
  ZipWriter().add("word/document.xml", document(body)).write(dir / "cuadros.docx");
  const auto r = read_path(dir / "cuadros.docx");
  // The boxes of the group become paragraphs after "Ancla", but "caja" stays in the second cell,
  // not after the table.
  EXPECT_EQ(r.text, "Ancla\n\nuno\n\ndos\n\n| a | caja |\n| --- | --- |");
  EXPECT_TRUE(r.avisos.empty());
}

// An equation nested past the parser's limit: the text after it is kept.
TEST(DocxReader, ADeepEquationLosesNothingAfterIt) {
  const std::string m = R"( xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")";
  std::string inner = "<m:r><m:t>x</m:t></m:r>";
  // Each pass adds two elements, m:d and m:e, so 130 passes nest the run 260 elements deep inside
  // the equation. An m:d without properties stands for a pair of round brackets.
  for (int k = 0; k < 130; ++k) inner = "<m:d><m:e>" + inner + "</m:e></m:d>";
  ScratchDir dir;
  ZipWriter()
      .add("word/document.xml", document(p("Antes") + "<w:p><m:oMath" + m + ">" + inner + "</m:oMath></w:p>" +
                                         p("Después")))
      .write(dir / "honda.docx");
  const auto r = read_path(dir / "honda.docx");
  EXPECT_TRUE(r.text.starts_with("Antes\n\n$$((")) << r.text;
  // Exactly 60 closing brackets must lie between x and the end of the equation, although 130 pairs
  // were written. The brackets past the depth limit are dropped, but the x within them and the
  // paragraph after the equation survive.
  EXPECT_TRUE(r.text.ends_with("x" + std::string(60, ')') + "$$\n\nDespués")) << r.text;
#ifdef TOLVANE_TEST_WITH_WORD_CONVERTER
  // Two warnings are due, in this order: one for the nesting of the document and one for the
  // equation.
  EXPECT_EQ(r.avisos, (Warnings{std::string(tolvane::converters::docx::kDeepNestingWarning),
                                std::string(tolvane::converters::docx::kDeepEquationWarning)}));
#endif
}

// Two failures with different messages: a sound ZIP archive that has no word/document.xml, and a
// file that is not a ZIP at all. Both messages name the file as the user knows it, without its
// folder.
TEST(DocxReader, FilesWithoutADocumentFailClearly) {
  ScratchDir dir;
  ZipWriter().add("otra.xml", "<x/>").write(dir / "vacio.docx");
  EXPECT_EQ(read_failure(dir / "vacio.docx"),
            "«vacio.docx» no tiene el texto de un documento de Word o está dañado");
  EXPECT_EQ(read_failure(dir.write("texto.docx", "hola")),
            "«texto.docx» no es un documento de Word válido o está dañado");
}

}  // namespace
