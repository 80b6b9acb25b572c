// PowerPoint presentations, read from packages the tests build part by
// part: slides in the presentation's order, shapes in reading order, lists,
// tables, pictures, charts, diagrams and notes, and hostile packages.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../../support/zip_writer.hpp"
#include "../reading.hpp"

using tolvane::postprocess::Warnings;
using tolvane::testing::read_failure;
using tolvane::testing::read_path;
using tolvane::testing::ScratchDir;
using tolvane::testing::ZipWriter;

namespace {

// Builds small PowerPoint packages as strings of XML, writes them to a scratch folder and checks
// the Markdown, warnings or error that reading them gives. The helpers nest: runs go into
// paragraphs, paragraphs into shapes, shapes into a slide, and the slide into the ZipWriter that
// package() has started with the presentation and its relationships. A test adds the slide parts
// itself, along with the relationships of a slide that points at pictures, charts, diagrams or
// notes. The helpers escape nothing, so text passed in must already be XML, and the damaged
// packages are made by handing over broken pieces.
const std::string kNs =
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")"
    R"( xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram")";
const std::string kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash because rels() appends the short type to it: "slide" becomes the full
// relationship type.
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Just the eight-byte PNG signature, with no image data after it. In base64 it is iVBORw0KGgo=,
// the string the full Markdown expects.
const std::string kPng = "\x89PNG\r\n\x1a\n";

// The flag stays last and has a default, so a three-item brace list makes a relationship inside
// the package; a fourth item, true, marks a target outside it, as the web link needs.
struct Rel {
  std::string id, type, target;
  bool external = false;
};
// Targets are written exactly as given, which lets tests use relative paths, paths from the
// package's root and paths that climb too far.
std::string rels(const std::vector<Rel>& list) {
  std::string out = "<Relationships xmlns=\"" + kRelNs + "\">";
  for (const Rel& r : list)
    out += "<Relationship Id=\"" + r.id + "\" Type=\"" + kRelType + r.type + "\" Target=\"" + r.target + "\"" +
           (r.external ? " TargetMode=\"External\"" : "") + "/>";
  return out + "</Relationships>";
}

// The prefix changes the outer element alone: a graphic frame's transform is p:xfrm, but its
// offset and extent stay in the a namespace. The size is fixed, so callers choose just the
// position, which is what reading order depends on.
std::string xfrm(long x, long y, const std::string& ns = "a") {
  return "<" + ns + ":xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\"/><a:ext cx=\"1000\" cy=\"1000\"/></" + ns + ":xfrm>";
}
// The kind is spliced into the element names: "Sp" gives p:nvSpPr and p:cNvSpPr. The extra
// attributes follow the name directly, so they must begin with a space. The fixed name x matters
// to the picture description test, which expects it not to turn up as alt text.
std::string nv(const std::string& kind, const std::string& extra = "", const std::string& ph = "") {
  return "<p:nv" + kind + "Pr><p:cNvPr id=\"1\" name=\"x\"" + extra + "/><p:cNv" + kind + "Pr/><p:nvPr>" + ph +
         "</p:nvPr></p:nv" + kind + "Pr>";
}
std::string run(const std::string& text) { return "<a:r><a:rPr lang=\"es-ES\"/><a:t>" + text + "</a:t></a:r>"; }
// The properties go in ahead of the content because DrawingML wants a:pPr as the paragraph's first
// child.
std::string para(const std::string& content, const std::string& ppr = "") {
  return "<a:p>" + ppr + content + "</a:p>";
}
// A shape with text; `ph` makes it a placeholder, `pos` gives it a place.
std::string shape(const std::string& paras, const std::string& ph = "", const std::string& pos = "") {
  return "<p:sp>" + nv("Sp", "", ph) + "<p:spPr>" + pos + "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>" + paras +
         "</p:txBody></p:sp>";
}
// The relationship id is looked up in the slide's own .rels part, so the test has to add an entry
// with the same id there.
std::string pic(const std::string& descr, const std::string& rel, long x, long y) {
  return "<p:pic>" + nv("Pic", " descr=\"" + descr + "\"") + "<p:blipFill><a:blip r:embed=\"" + rel +
         "\"/></p:blipFill><p:spPr>" + xfrm(x, y) + "</p:spPr></p:pic>";
}
std::string frame(long y, const std::string& data) {
  return "<p:graphicFrame>" + nv("GraphicFrame") + xfrm(0, y, "p") + "<a:graphic><a:graphicData>" + data +
         "</a:graphicData></a:graphic></p:graphicFrame>";
}
// The shape tree is itself a group and carries its own group properties before the shapes. The
// attributes land on p:sld and need a leading space; show="0" there hides the slide.
std::string slide(const std::string& shapes, const std::string& attrs = "") {
  return "<p:sld" + kNs + attrs + "><p:cSld><p:spTree>" + nv("GrpSp") + "<p:grpSpPr/>" + shapes +
         "</p:spTree></p:cSld></p:sld>";
}
std::string presentation(const std::vector<std::string>& ids) {
  std::string out = "<p:presentation" + kNs + "><p:sldIdLst>";
  // Slide ids start at 256, the lowest the format allows. They are separate from r:id, which names
  // the relationship that leads to the slide part.
  int n = 256;
  for (const std::string& id : ids) out += "<p:sldId id=\"" + std::to_string(n++) + "\" r:id=\"" + id + "\"/>";
  return out + "</p:sldIdLst></p:presentation>";
}

// The package around some slides: presentation.xml lists `order` (ids of
// ppt/_rels/presentation.xml.rels, "s1" naming slides/slide1.xml).
ZipWriter package(const std::vector<std::string>& order, int slides) {
  // The count sets how many slide relationships exist, while the order sets what the presentation
  // lists, so the two can disagree: {"s1", "nada", "s2"} with 2 slides lists an id that no
  // relationship has. The slide parts are left to the caller.
  ZipWriter z;
  z.add("_rels/.rels", rels({{"r1", "officeDocument", "ppt/presentation.xml"}}));
  z.add("ppt/presentation.xml", presentation(order));
  std::vector<Rel> list;
  for (int k = 1; k <= slides; ++k)
    list.push_back({"s" + std::to_string(k), "slide", "slides/slide" + std::to_string(k) + ".xml"});
  z.add("ppt/_rels/presentation.xml.rels", rels(list));
  return z;
}

// Relative to ppt/slides/, the folder of the slides that use it.
const std::string kLayoutRel = "../slideLayouts/slideLayout1.xml";

// A layout that places the title and the body, and a master whose body
// text is bulleted on its first two levels, as PowerPoint's own are.
void add_templates(ZipWriter& z) {
  // The title and body of the full presentation have no position of their own. They take y 100 and
  // 2000 from here, which puts the text box at 500 between them.
  z.add("ppt/slideLayouts/slideLayout1.xml",
        "<p:sldLayout" + kNs + "><p:cSld><p:spTree>" +
            shape("", "<p:ph type=\"title\"/>", xfrm(0, 100)) + shape("", "<p:ph idx=\"1\"/>", xfrm(0, 2000)) +
            "</p:spTree></p:cSld></p:sldLayout>");
  z.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
        rels({{"m", "slideMaster", "../slideMasters/slideMaster1.xml"}}));
  // The slide's plain body paragraphs set no bullet, so the dashes in the expected list depend on
  // these two level styles. A slide reaches them in two steps, through its layout's relationship
  // to the master.
  z.add("ppt/slideMasters/slideMaster1.xml",
        "<p:sldMaster" + kNs + "><p:cSld><p:spTree/></p:cSld><p:txStyles><p:titleStyle/><p:bodyStyle>"
        "<a:lvl1pPr><a:buChar char=\"•\"/></a:lvl1pPr><a:lvl2pPr><a:buChar char=\"–\"/></a:lvl2pPr>"
        "</p:bodyStyle><p:otherStyle/></p:txStyles></p:sldMaster>");
}

// The categories are T1 and T2 however many values come in. With one value, T2 has no point and
// must come out as an empty cell: the series 2024 with {"3"} gives 3 beside T1 and a blank beside
// T2.
std::string chart_series(const std::string& name, const std::vector<std::string>& values) {
  std::string out = "<c:ser><c:tx><c:strRef><c:strCache><c:pt idx=\"0\"><c:v>" + name +
                    "</c:v></c:pt></c:strCache></c:strRef></c:tx><c:cat><c:strRef><c:strCache>"
                    "<c:pt idx=\"0\"><c:v>T1</c:v></c:pt><c:pt idx=\"1\"><c:v>T2</c:v></c:pt>"
                    "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:numCache>";
  for (std::size_t k = 0; k < values.size(); ++k)
    out += "<c:pt idx=\"" + std::to_string(k) + "\"><c:v>" + values[k] + "</c:v></c:pt>";
  return out + "</c:numCache></c:numRef></c:val></c:ser>";
}

// A presentation with something of everything: a hidden slide listed
// first, then a slide with a title, a text box, nested bullets and
// numbers, a group, a picture, a table, a chart and notes.
ZipWriter full_presentation() {
  // The list puts s2 first, so slide2.xml is Diapositiva 1 and slide1.xml is Diapositiva 2.
  // Reading the slides by file name would swap them.
  ZipWriter z = package({"s2", "s1"}, 2);
  add_templates(z);
  // Both numbered paragraphs say startAt 3, yet the list must run 3, 4: the start belongs to the
  // sequence and is not applied again to its second item. The empty paragraph leaves no item, the
  // leading # is escaped so that it does not become a heading, and buNone takes the last paragraph
  // out of the list although the master bullets its level.
  const std::string body = shape(
      para(run("Primer punto")) + para(run("Subpunto con max_retry_count"), "<a:pPr lvl=\"1\"/>") +
          para(run("tercero"), "<a:pPr lvl=\"1\"><a:buAutoNum type=\"arabicPeriod\" startAt=\"3\"/></a:pPr>") +
          para(run("cuarto"), "<a:pPr lvl=\"1\"><a:buAutoNum type=\"arabicPeriod\" startAt=\"3\"/></a:pPr>") +
          para("") + para(run("# Otro punto")) + para(run("Sin viñeta"), "<a:pPr><a:buNone/></a:pPr>"),
      "<p:ph idx=\"1\"/>");
  // The break inside the first paragraph becomes a single newline, while the two paragraphs are
  // parted by a blank line. The link's address is found through rWeb in the slide's relationships.
  const std::string text_box =
      "<p:sp>" + nv("Sp") + "<p:spPr>" + xfrm(0, 500) + "</p:spPr><p:txBody><a:bodyPr/>" +
      para(run("Línea uno") + "<a:br/>" + run("Línea dos")) +
      para(run("# no es título, ver ") +
           "<a:r><a:rPr><a:hlinkClick r:id=\"rWeb\"/></a:rPr><a:t>la guía</a:t></a:r>") +
      "</p:txBody></p:sp>";
  // The group doubles its children and sits at y 5000: its child at y 250
  // lands at 5500, after the picture at 5200; its child at 0 lands at 5000.
  const std::string group =
      "<p:grpSp>" + nv("GrpSp") +
      "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"5000\"/><a:ext cx=\"2000\" cy=\"2000\"/>"
      "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1000\" cy=\"1000\"/></a:xfrm></p:grpSpPr>" +
      shape(para(run("Grupo abajo")), "", xfrm(0, 250)) + shape(para(run("Grupo arriba")), "", xfrm(500, 0)) +
      "</p:grpSp>";
  // The merged cell keeps its column: gridSpan 2 and the hMerge cell give Cabecera and an empty
  // cell, matching the two columns below. The two paragraphs of a cell are joined with a break tag
  // because a Markdown row cannot span lines, and the bar in a|b is escaped so that it does not
  // end the cell.
  const std::string table =
      frame(7000,
            "<a:tbl><a:tr><a:tc gridSpan=\"2\"><a:txBody>" + para(run("Cabecera")) +
                "</a:txBody></a:tc><a:tc hMerge=\"1\"><a:txBody>" + para("") + "</a:txBody></a:tc></a:tr>"
                "<a:tr><a:tc><a:txBody>" + para(run("a|b")) + para(run("segundo")) +
                "</a:txBody></a:tc><a:tc><a:txBody>" + para(run("c")) + "</a:txBody></a:tc></a:tr></a:tbl>");
  const std::string chart = frame(8000, "<c:chart r:id=\"rChart\"/>");
  // The order in the XML is not the reading order: the body stands before the text box, and the
  // chart before the table. Sorted by y, the slide reads title 100, text box 500, body 2000, group
  // child 5000, picture 5200, group child 5500, table 7000, chart 8000.
  z.add("ppt/slides/slide1.xml", slide(shape(para(run("Informe de señal")), "<p:ph type=\"title\"/>") + body +
                                       text_box + group + pic("Logo de la empresa", "rImg", 0, 5200) + chart +
                                       table));
  // Paths start from ppt/slides/, so ../media/image1.png is ppt/media/image1.png. The web link is
  // marked external, so its target is an address and not the name of a part.
  z.add("ppt/slides/_rels/slide1.xml.rels",
        rels({{"rL", "slideLayout", kLayoutRel},
              {"rImg", "image", "../media/image1.png"},
              {"rChart", "chart", "../charts/chart1.xml"},
              {"rN", "notesSlide", "../notesSlides/notesSlide1.xml"},
              {"rWeb", "hyperlink", "https://example.com/a_b", true}}));
  z.add("ppt/media/image1.png", kPng);
  // The values are text in the chart's cache and are expected as stored: 1.50 keeps its final
  // zero.
  z.add("ppt/charts/chart1.xml",
        "<c:chartSpace" + kNs + "><c:chart><c:title><c:tx><c:rich><a:bodyPr/>" + para(run("Ventas")) +
            "</c:rich></c:tx></c:title><c:plotArea><c:barChart>" + chart_series("2023", {"1.50", "2"}) +
            chart_series("2024", {"3"}) + "</c:barChart></c:plotArea></c:chart></c:chartSpace>");
  // Of the four shapes, the body placeholder alone may reach the Markdown. The slide image has no
  // text, and the sldNum placeholder and the slidenum field both hold just the slide's number.
  z.add("ppt/notesSlides/notesSlide1.xml",
        "<p:notes" + kNs + "><p:cSld><p:spTree>" +
            "<p:sp>" + nv("Sp", "", "<p:ph type=\"sldImg\"/>") + "<p:spPr/></p:sp>" +
            shape(para(run("Decir *esto* primero")), "<p:ph type=\"body\" idx=\"1\"/>") +
            shape(para(run("2")), "<p:ph type=\"sldNum\" idx=\"5\"/>") +
            // The number as PowerPoint also writes it, in a text box.
            shape(para("<a:fld id=\"{1}\" type=\"slidenum\"><a:t>2</a:t></a:fld>"), "", xfrm(0, 9000)) +
            "</p:spTree></p:cSld></p:notes>");
  // A ctrTitle placeholder must give the same top-level heading as a title. The hidden slide is
  // still read and numbered, with "(oculta)" added to its marker.
  z.add("ppt/slides/slide2.xml", slide(shape(para(run("Anexo")), "<p:ph type=\"ctrTitle\"/>"), " show=\"0\""));
  z.add("ppt/slides/_rels/slide2.xml.rels", rels({{"rL", "slideLayout", kLayoutRel}}));
  return z;
}

// Escaping depends on the place: the asterisks in the notes and the # at the start of a paragraph
// get a backslash, while the underscores inside max_retry_count stay bare.
const std::string kFullMarkdown =
    "<!-- Diapositiva 1 (oculta) -->\n\n"
    "# Anexo\n\n"
    "<!-- Diapositiva 2 -->\n\n"
    "# Informe de señal\n\n"
    "Línea uno\nLínea dos\n\n"
    "\\# no es título, ver [la guía](https://example.com/a_b)\n\n"
    "- Primer punto\n"
    "  - Subpunto con max_retry_count\n"
    "  3. tercero\n"
    "  4. cuarto\n"
    "- \\# Otro punto\n\n"
    "Sin viñeta\n\n"
    "Grupo arriba\n\n"
    "![Logo de la empresa](data:image/png;base64,iVBORw0KGgo=)\n\n"
    "Grupo abajo\n\n"
    "| Cabecera |   |\n"
    "| --- | --- |\n"
    "| a\\|b <br> segundo | c |\n\n"
    "### Ventas\n\n"
    "|   | 2023 | 2024 |\n"
    "| --- | --- | --- |\n"
    "| T1 | 1.50 | 3 |\n"
    "| T2 | 2 |   |\n\n"
    "### Notas\n\n"
    "Decir \\*esto\\* primero";

TEST(PptxReader, ReadsSlidesInPresentationOrderWithEveryKindOfShape) {
  ScratchDir dir;
  full_presentation().write(dir / "informe.pptx");
  const auto r = read_path(dir / "informe.pptx");
  EXPECT_EQ(r.text, kFullMarkdown);
  // The streamed part is evaluated just when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(r.avisos.empty()) << r.avisos.front();
}

TEST(PptxReader, WithoutImagesPicturesAreLeftOut) {
  ScratchDir dir;
  full_presentation().write(dir / "informe.pptx");
  const auto r = read_path(dir / "informe.pptx", /*keep_images=*/false);
  // A kept picture would show as a data: address. The second check makes sure that the rest of the
  // slide, here the chart, is still read.
  EXPECT_EQ(r.text.find("data:"), std::string::npos);
  EXPECT_NE(r.text.find("### Ventas"), std::string::npos);
}

// An empty title element stands for an automatic title, which is the series name when there is one
// series. With two series, or with no title element at all, the heading falls back to the word
// Gráfico.
TEST(PptxReader, ChartsWithoutATitleTakeTheirOnlySeriesNameOrAWord) {
  struct Case {
    std::string title, series, heading;
  } cases[] = {
      {"<c:title/>", chart_series("Ventas", {"1"}), "### Ventas"},
      {"", chart_series("Ventas", {"1"}), "### Gráfico"},
      {"<c:title/>", chart_series("a", {"1"}) + chart_series("b", {"2"}), "### Gráfico"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ZipWriter z = package({"s1"}, 1);
    z.add("ppt/slides/slide1.xml", slide(frame(0, "<c:chart r:id=\"c\"/>")));
    z.add("ppt/slides/_rels/slide1.xml.rels", rels({{"c", "chart", "../charts/chart1.xml"}}));
    z.add("ppt/charts/chart1.xml", "<c:chartSpace" + kNs + "><c:chart>" + c.title +
                                       "<c:plotArea><c:lineChart>" + c.series +
                                       "</c:lineChart></c:plotArea></c:chart></c:chartSpace>");
    z.write(dir / "g.pptx");
    const auto r = read_path(dir / "g.pptx");
    // Looking for the heading together with the blank line and the table's first bar ties it to
    // the chart's table, so the name in the header row cannot satisfy the check.
    EXPECT_NE(r.text.find(c.heading + "\n\n|"), std::string::npos) << r.text;
  }
}

TEST(PptxReader, ListNumbersStayWithinWhatMarkdownCanShow) {
  ScratchDir dir;
  ZipWriter z = package({"s1"}, 1);
  // The start is the largest signed 64-bit value, so counting on to the second item without a
  // limit would overflow. Markdown list numbers may have at most nine digits, hence both items are
  // held at 999999999.
  const std::string numbered = "<a:pPr><a:buAutoNum type=\"arabicPeriod\" startAt=\"9223372036854775807\"/></a:pPr>";
  z.add("ppt/slides/slide1.xml", slide(shape(para(run("uno"), numbered) + para(run("dos"), numbered))));
  z.write(dir / "n.pptx");
  EXPECT_EQ(read_path(dir / "n.pptx").text, "<!-- Diapositiva 1 -->\n\n999999999. uno\n999999999. dos");
}

// PowerPoint writes a slide with an equation twice: the shape with its
// Office Math (a14:m) for those who read it, and a fallback for those who
// do not; the equation is read from the first.
TEST(PptxReader, EquationsInSlidesAreKeptAsLatexMath) {
  // These two prefixes are not in kNs, so they are declared on the a14:m element itself.
  const std::string math = R"( xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main")"
                           R"( xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")";
  const std::string fraction = "<m:f><m:num><m:r><m:t>a</m:t></m:r></m:num><m:den><m:r><m:t>b</m:t></m:r>"
                               "</m:den></m:f>";
  // The first paragraph mixes text with a formula, which gives inline math between single dollars;
  // the second holds nothing but an oMathPara, which gives a block between double ones. The dollar
  // in the plain text is escaped so that it does not open a formula.
  const std::string body =
      para(run("Sea $1 y ") + "<a14:m" + math + "><m:oMath><m:r><m:t>α</m:t></m:r></m:oMath></a14:m>" + run(" el ángulo")) +
      para("<a14:m" + math + "><m:oMathPara><m:oMath>" + fraction + "</m:oMath></m:oMathPara></a14:m>");
  ScratchDir dir;
  ZipWriter z = package({"s1"}, 1);
  z.add("ppt/slides/slide1.xml",
        slide(R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
              R"(<mc:Choice Requires="a14">)" +
              shape(body) + "</mc:Choice><mc:Fallback>" + shape(para(run("imagen de la ecuación"))) +
              "</mc:Fallback></mc:AlternateContent>"));
  z.write(dir / "m.pptx");
  // The whole text is compared, so the test also fails if the fallback's sentence appears next to
  // the equation.
  EXPECT_EQ(read_path(dir / "m.pptx").text, "<!-- Diapositiva 1 -->\n\nSea \\$1 y $\\alpha$ el ángulo\n\n$$\\frac{a}{b}$$");
}

TEST(PptxReader, DiagramsBecomeNestedLists) {
  ScratchDir dir;
  ZipWriter z = package({"s1"}, 1);
  z.add("ppt/slides/slide1.xml", slide(frame(0, "<dgm:relIds r:dm=\"d\" r:lo=\"x\" r:qs=\"x\" r:cs=\"x\"/>")));
  z.add("ppt/slides/_rels/slide1.xml.rels", rels({{"d", "diagramData", "../diagrams/data1.xml"}}));
  auto pt = [](const std::string& id, const std::string& text) {
    return "<dgm:pt modelId=\"" + id + "\"><dgm:t><a:bodyPr/>" + para(run(text)) + "</dgm:t></dgm:pt>";
  };
  auto cxn = [](const std::string& src, const std::string& dest, int ord) {
    return "<dgm:cxn modelId=\"c" + dest + "\" srcId=\"" + src + "\" destId=\"" + dest + "\" srcOrd=\"" +
           std::to_string(ord) + "\" destOrd=\"0\"/>";
  };
  // Siblings follow srcOrd and not their place in the file: Fase B is listed first but has 1, Fase
  // A has 0. The last connection leads from 3 back to 2 and closes a loop, yet 2 may appear just
  // once, so the walk has to stop at points it has already met. The parTrans point has no text and
  // leaves no item.
  z.add("ppt/diagrams/data1.xml",
        "<dgm:dataModel" + kNs + "><dgm:ptLst><dgm:pt modelId=\"0\" type=\"doc\"/>" + pt("1", "Fase B") +
            pt("2", "Fase A") + pt("3", "Detalle de A") +
            "<dgm:pt modelId=\"9\" type=\"parTrans\"/></dgm:ptLst><dgm:cxnLst>" + cxn("0", "1", 1) +
            cxn("0", "2", 0) + cxn("2", "3", 0) + cxn("3", "2", 0) + "</dgm:cxnLst></dgm:dataModel>");
  z.write(dir / "d.pptx");
  EXPECT_EQ(read_path(dir / "d.pptx").text,
            "<!-- Diapositiva 1 -->\n\n- Fase A\n  - Detalle de A\n- Fase B");
}

TEST(PptxReader, NotesComeFromTheBodyPlaceholderOrWithoutOneFromTextBoxes) {
  ScratchDir dir;
  // With an empty body placeholder, the notes are empty: the text box
  // holds the slide's number.
  {
    ZipWriter z = package({"s1"}, 1);
    z.add("ppt/slides/slide1.xml", slide(""));
    z.add("ppt/slides/_rels/slide1.xml.rels", rels({{"n", "notesSlide", "../notesSlides/notesSlide1.xml"}}));
    z.add("ppt/notesSlides/notesSlide1.xml",
          "<p:notes" + kNs + "><p:cSld><p:spTree>" + shape(para(""), "<p:ph type=\"body\" idx=\"1\"/>") +
              shape(para("<a:fld id=\"{1}\" type=\"slidenum\"><a:t>1</a:t></a:fld>")) +
              "</p:spTree></p:cSld></p:notes>");
    z.write(dir / "vacias.pptx");
    // The Notas heading must be absent as well, not left standing with nothing under it.
    EXPECT_EQ(read_path(dir / "vacias.pptx").text, "<!-- Diapositiva 1 -->");
  }
  ZipWriter z = package({"s1"}, 1);
  z.add("ppt/slides/slide1.xml", slide(""));
  z.add("ppt/slides/_rels/slide1.xml.rels", rels({{"n", "notesSlide", "../notesSlides/notesSlide1.xml"}}));
  // There is no body placeholder here, so the loose text box is taken as the notes.
  z.add("ppt/notesSlides/notesSlide1.xml", "<p:notes" + kNs + "><p:cSld><p:spTree>" +
                                               shape(para(run("Nota suelta"))) + "</p:spTree></p:cSld></p:notes>");
  z.write(dir / "n.pptx");
  EXPECT_EQ(read_path(dir / "n.pptx").text, "<!-- Diapositiva 1 -->\n\n### Notas\n\nNota suelta");
}

// ---- Damaged and hostile packages -----------------------------------------

TEST(PptxReader, SlidesThatCannotBeFoundAreCountedAndReported) {
  ScratchDir dir;
  // No relationship is called "nada", so the second entry leads nowhere. It still uses up number
  // 2, which makes slide2.xml, third in the list, Diapositiva 3.
  ZipWriter z = package({"s1", "nada", "s2"}, 2);
  z.add("ppt/slides/slide1.xml", slide(shape(para(run("uno")))));
  // Cut short: what is left of it still counts as the slide.
  z.add("ppt/slides/slide2.xml", "<p:sld" + kNs + "><p:cSld><p:spTree>");
  z.write(dir / "p.pptx");
  const auto r = read_path(dir / "p.pptx");
  EXPECT_EQ(r.text, "<!-- Diapositiva 1 -->\n\nuno\n\n<!-- Diapositiva 3 -->");
  // The warnings follow the order of the slides and tell the two cases apart: a slide that was
  // left out, and a part that was read as far as it went.
  EXPECT_EQ(r.avisos, (Warnings{"la diapositiva 2 no está en el paquete o está dañada y se omitió",
                                "la parte «ppt/slides/slide2.xml» tiene XML dañado; se leyó lo que se pudo recuperar"}));
}

TEST(PptxReader, ADamagedSlideWithBytesThatAreNotUtf8StillGivesUtf8) {
  ScratchDir dir;
  ZipWriter z = package({"s1"}, 1);
  // Not well-formed (the tree is never closed), and a byte that is no UTF-8.
  z.add("ppt/slides/slide1.xml", "<p:sld" + kNs + "><p:cSld><p:spTree>" + shape(para(run("x\xff y"))));
  z.write(dir / "u.pptx");
  const auto r = read_path(dir / "u.pptx");
  // The bytes ef bf bd are U+FFFD, the replacement character, standing in for the lone ff. The
  // text on both sides of it is kept.
  EXPECT_EQ(r.text, "<!-- Diapositiva 1 -->\n\nx\xef\xbf\xbd y");
  EXPECT_EQ(r.avisos, (Warnings{"la parte «ppt/slides/slide1.xml» tiene XML dañado; se leyó lo que se pudo recuperar"}));
}

TEST(PptxReader, APictureThatClimbsOutOfThePackageIsNotRead) {
  ScratchDir dir;
  // A file the relationship would name if it were resolved on disk.
  dir.write("secreto.png", kPng);
  ZipWriter z = package({"s1"}, 1);
  z.add("ppt/slides/slide1.xml", slide(pic("fuera", "r1", 0, 0) + pic("dentro", "r2", 0, 10)));
  // The first target goes up three steps from ppt/slides/, but the package's root is two steps
  // away, so it is refused. The second starts at the root, enters ppt/media, goes back up two
  // steps and ends at secreto.png inside the package, which is allowed.
  z.add("ppt/slides/_rels/slide1.xml.rels",
        rels({{"r1", "image", "../../../secreto.png"}, {"r2", "image", "/ppt/media/../../secreto.png"}}));
  // The entry shares its name with the file on disk but not its bytes. The expected base64 encodes
  // "no es la imagen", so a match shows that the picture came from the package.
  z.add("secreto.png", "no es la imagen");
  z.write(dir / "sub.pptx");
  const auto r = read_path(dir / "sub.pptx");
  EXPECT_EQ(r.text, "<!-- Diapositiva 1 -->\n\n![dentro](data:image/png;base64,bm8gZXMgbGEgaW1hZ2Vu)");
  EXPECT_EQ(r.avisos, (Warnings{"una imagen apunta fuera del paquete y se omitió"}));
}

TEST(PptxReader, APictureIsDescribedByItsDescriptionOrTitleAndNeverByItsShapeName) {
  struct Case {
    const char* attrs;  // on the picture's p:cNvPr, whose name is "x"
    const char* alt;
  };
  // The title takes over when the description is missing, empty or just blanks. With neither, the
  // alt text is empty and the picture is still written.
  const Case cases[] = {
      {R"( descr="Plano de planta" title="Plano")", "Plano de planta"},
      {R"( descr="" title="Diagrama de red")", "Diagrama de red"},
      {R"( descr="  " title="Diagrama")", "Diagrama"},
      {R"( title="Solo título")", "Solo título"},
      {R"( descr="")", ""},
      {"", ""},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    ZipWriter z = package({"s1"}, 1);
    z.add("ppt/slides/slide1.xml", slide("<p:pic>" + nv("Pic", c.attrs) +
                                         "<p:blipFill><a:blip r:embed=\"r1\"/></p:blipFill><p:spPr>" +
                                         xfrm(0, 0) + "</p:spPr></p:pic>"));
    z.add("ppt/slides/_rels/slide1.xml.rels", rels({{"r1", "image", "../media/image1.png"}}));
    // These three bytes are UE5H in base64, with no padding.
    z.add("ppt/media/image1.png", "PNG");
    z.write(dir / "fotos.pptx");
    EXPECT_EQ(read_path(dir / "fotos.pptx").text,
              std::string("<!-- Diapositiva 1 -->\n\n![") + c.alt + "](data:image/png;base64,UE5H)");
  }
}

TEST(PptxReader, ZipBombsAreRefusedBeforeTheyInflate) {
  ScratchDir dir;
  ZipWriter z = package({"s1", "s2"}, 2);
  z.add("ppt/slides/slide1.xml", slide(shape(para(run("uno")))));
  // 8 MiB of blanks deflate to some 8 KiB: a ratio near 1000.
  z.add("ppt/slides/slide2.xml", slide(std::string(8u << 20, ' ')));
  z.write(dir / "bomba.pptx");
  const auto r = read_path(dir / "bomba.pptx");
  // A refused slide leaves no marker in the text, unlike a slide cut short, which keeps its own.
  // The refusal gives two warnings, first for the part and then for the slide that is missing as a
  // result.
  EXPECT_EQ(r.text, "<!-- Diapositiva 1 -->\n\nuno");
  EXPECT_EQ(r.avisos,
            (Warnings{"«ppt/slides/slide2.xml» se comprime de forma sospechosa (posible bomba ZIP) y no se leyó",
                      "la diapositiva 2 no está en el paquete o está dañada y se omitió"}));
}

TEST(PptxReader, DamagedChartsAndDiagramsStayBounded) {
  ScratchDir dir;
  ZipWriter z = package({"s1"}, 1);
  z.add("ppt/slides/slide1.xml",
        slide(frame(0, "<c:chart r:id=\"c\"/>") + frame(1, "<dgm:relIds r:dm=\"d\"/>")));
  z.add("ppt/slides/_rels/slide1.xml.rels",
        rels({{"c", "chart", "../charts/chart1.xml"}, {"d", "diagramData", "../diagrams/data1.xml"}}));
  // A point far out: one row for it, not a million empty ones before it.
  z.add("ppt/charts/chart1.xml",
        "<c:chartSpace" + kNs + "><c:chart><c:plotArea><c:pieChart><c:ser><c:val><c:numLit>"
        "<c:pt idx=\"999999\"><c:v>7</c:v></c:pt></c:numLit></c:val></c:ser></c:pieChart>"
        "</c:plotArea></c:chart></c:chartSpace>");
  // A long chain of points without text, then one with text at its end.
  std::string points = "<dgm:pt modelId=\"0\" type=\"doc\"/>", links;
  // Point k hangs from point k - 1, so the links form a single chain 20000 levels deep. A walk
  // that called itself once per level would need that many stack frames.
  for (int k = 1; k <= 20000; ++k) {
    points += "<dgm:pt modelId=\"" + std::to_string(k) + "\"/>";
    links += "<dgm:cxn modelId=\"c" + std::to_string(k) + "\" srcId=\"" + std::to_string(k - 1) +
             "\" destId=\"" + std::to_string(k) + "\"/>";
  }
  z.add("ppt/diagrams/data1.xml", "<dgm:dataModel" + kNs + "><dgm:ptLst>" + points + "</dgm:ptLst><dgm:cxnLst>" +
                                      links + "</dgm:cxnLst></dgm:dataModel>");
  z.write(dir / "g.pptx");
  const auto r = read_path(dir / "g.pptx");
  // The chart has no categories, so the row is labelled with its position counted from one: index
  // 999999 becomes 1000000. The diagram's points carry no text and add nothing to the expected
  // result.
  EXPECT_EQ(r.text,
            "<!-- Diapositiva 1 -->\n\n### Gráfico\n\n|   |   |\n| --- | --- |\n| 1000000 | 7 |");
}

TEST(PptxReader, FilesThatAreNotPresentationsFailClearly) {
  ScratchDir dir;
  dir.write("texto.pptx", "no es un zip");
  ZipWriter().add("otro.txt", "x").write(dir / "vacio.pptx");
  // The two messages keep two cases apart: a file that is not a ZIP at all, and one that opens as
  // a ZIP but holds no presentation.
  EXPECT_EQ(read_failure(dir / "texto.pptx"), "«texto.pptx» no es un archivo de PowerPoint válido o está dañado");
  EXPECT_EQ(read_failure(dir / "vacio.pptx"),
            "«vacio.pptx» no tiene la lista de diapositivas de una presentación o está dañado");
}

}  // namespace
