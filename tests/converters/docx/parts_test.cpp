// The package as a whole: the entry point, the auxiliary parts, the failures
// and hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/docx/deep_nesting.hpp"
#include "converters/docx/docx_markdown.hpp"
#include "package_builder.hpp"
#include "io/disk.hpp"
#include "io/xml.hpp"
#include "io/zip.hpp"

using namespace docx_test;
using tolvane::converters::docx_to_markdown;

namespace {

// Counts the entries of /proc/self/fd on Linux and returns 0 elsewhere, so a before-and-after
// comparison holds trivially on other platforms. The directory walk holds a descriptor of its own
// that is counted too, so only the difference between two calls means anything.
std::size_t open_descriptors() {
  std::size_t n = 0;
#ifdef __linux__
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
#endif
  return n;
}

// The failure message of a conversion, "" when it succeeds.
std::string failure_text(const fs::path& docx_path) {
  // Converts without an output folder and turns the exception into its text, so that a test can
  // compare success and failure with one string comparison. Only types derived from std::exception
  // are caught; anything else escapes and fails the calling test.
  try {
    docx_to_markdown(docx_path);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(Package, StructuralFailuresHaveTheirOwnTexts) {
  TempFolder c;
  fs::path no_document = c.dir() / "sin_documento.docx";
  // A readable ZIP whose main part is absent. Having another part of the package in it shows that
  // the message is about word/document.xml and not about an empty archive.
  write_zip(no_document, {{"word/styles.xml", styles("")}});
  EXPECT_EQ(failure_text(no_document), "el .docx no contiene word/document.xml");

  fs::path no_body = c.dir() / "sin_cuerpo.docx";
  // An empty w:body still counts as a body, so the conversion succeeds and the helper returns "".
  write_zip(no_body, {{"word/document.xml", std::string("<w:document") + kNs + "><w:body/></w:document>"}});
  EXPECT_EQ(failure_text(no_body), "");
  // Overwrites the package with a body that has lost its prefix. The local name alone does not
  // make it the document's body, which brings the second message and not the first.
  write_zip(no_body, {{"word/document.xml", std::string("<w:document") + kNs + "><body/></w:document>"}});
  EXPECT_EQ(failure_text(no_body), "el .docx no tiene cuerpo");
}

TEST(Package, UnreadableInputFailsAndClosesThePackage) {
  TempFolder c;
  // Taken before the first failing conversion and compared again after the last one. The two bad
  // files and the six broken parts make eight failures, and an archive left open by one of them
  // would raise the final count.
  const std::size_t before = open_descriptors();
  fs::path no_zip = c.dir() / "no_zip.docx";
  tolvane::io::write_file(no_zip, "esto no es un ZIP");
  EXPECT_THROW(docx_to_markdown(no_zip), tolvane::io::ZipError);
  // A path that does not exist gives the same exception type as a file that is not a ZIP, so
  // callers handle both in one place.
  EXPECT_THROW(docx_to_markdown(c.dir() / "no_existe.docx"), tolvane::io::ZipError);

  // Breaks one part at a time while the others stay valid or absent, so the part named in the
  // error can only be the one under test.
  for (const char* part : {"word/styles.xml", "word/numbering.xml", "word/footnotes.xml", "word/endnotes.xml",
                            "word/_rels/document.xml.rels", "word/document.xml"}) {
    fs::path docx_path = c.dir() / "roto.docx";
    ZipMembers parts{{"word/document.xml", document(p("x"))}};
    // The sound main part is dropped when the main part itself is to be broken; otherwise the
    // package would hold two members with the same name.
    if (std::string(part) == "word/document.xml") parts.clear();
    // Mismatched tags make the part malformed. An empty part is a different case, which the next
    // test accepts.
    parts.emplace_back(part, "<a><b></a>");
    write_zip(docx_path, parts);
    try {
      docx_to_markdown(docx_path);
      // Reached only when the conversion did not throw. The part name tells which round of the
      // loop failed.
      ADD_FAILURE() << part;
    } catch (const tolvane::io::XmlError& e) {
      // The message has to name the broken part, since the same exception type serves for all six.
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(Package, MissingOrEmptyAuxiliaryPartsAreNoFailure) {
  TempFolder c;
  // Each piece leans on one auxiliary part: the paragraph on style H1, the item on list 1, the
  // note reference on footnote 1 and the drawing on relationship rId1. Leaving the parts out thus
  // exercises every fallback in one document.
  const std::string body = p("T", "<w:pStyle w:val=\"H1\"/>") + item("a", "1") +
                             "<w:p><w:r><w:t>n</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>" +
                             "<w:p>" + drawing("rId1") + "</w:p>";
  const std::string warning = "<!-- ADVERTENCIA: imagen sin referencia (rId1) -->";
  // The fallbacks differ by part: the unknown style gives a plain paragraph, the undefined list
  // still numbers its item "1.", the note reference disappears, and the picture leaves a visible
  // warning.
  EXPECT_EQ(convert(c, body).text, "T\n\n1. a\n\nn\n\n" + warning);
  // A part of zero bytes counts as absent rather than as malformed XML, so the result must match
  // the conversion without those parts.
  auto r = convert(c, body,
                     {{"word/styles.xml", ""}, {"word/numbering.xml", ""}, {"word/footnotes.xml", ""},
                      {"word/endnotes.xml", ""}, {"word/_rels/document.xml.rels", ""}});
  EXPECT_EQ(r.text, "T\n\n1. a\n\nn\n\n" + warning);
}

TEST(Package, LaterEntriesWithTheSameIdReplaceEarlierOnes) {
  TempFolder c;
  auto r = convert(
      c,
      p("T", "<w:pStyle w:val=\"S\"/>") + "<w:p><w:hyperlink r:id=\"rId1\"><w:r><w:t>l</w:t></w:r></w:hyperlink>" +
          "<w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>",
      {{"word/styles.xml", styles(R"(<w:style w:styleId="S"><w:name w:val="Normal"/></w:style>)"
                                   R"(<w:style w:styleId="S"><w:name w:val="heading 3"/></w:style>)")},
       {"word/_rels/document.xml.rels", rels(rel("rId1", "http://a") + rel("rId1", "http://b"))},
       {"word/footnotes.xml", notes("footnotes", R"(<w:footnote w:id="1"><w:p><w:r><w:t>uno</w:t></w:r></w:p></w:footnote>)"
                                                 R"(<w:footnote w:id="1"><w:p><w:r><w:t>dos</w:t></w:r></w:p></w:footnote>)")}});
  EXPECT_EQ(r.text, "### T\n\n[l](http://b) ^[dos]");
}

TEST(Package, NamesAreMatchedByNamespaceNotByPrefix) {
  TempFolder c;
  // The namespace names are spelled out here because this document binds them to its own prefixes
  // instead of the ones the helpers write.
  const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const std::string rr = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // The same document written with other prefixes, and a decoy that uses
  // the usual prefix for another namespace.
  const std::string doc = "<doc:document xmlns:doc=\"" + w + "\" xmlns:rel=\"" + rr +
                          "\" xmlns:w=\"urn:otro\"><doc:body>"
                          "<doc:p><doc:pPr><doc:pStyle doc:val=\"H\"/></doc:pPr><doc:r><doc:t>Título</doc:t></doc:r></doc:p>"
                          "<doc:p><doc:hyperlink rel:id=\"rId1\"><doc:r><doc:rPr><doc:b/></doc:rPr><doc:t>enlace</doc:t>"
                          "</doc:r></doc:hyperlink><w:r><w:t>señuelo</w:t></w:r></doc:p>"
                          "<w:p><w:r><w:t>fuera</w:t></w:r></w:p>"
                          "</doc:body></doc:document>";
  fs::path docx_path = c.dir() / "prefijos.docx";
  // The styles part uses a default namespace, which XML applies to elements but not to attributes.
  // The bare styleId is therefore in no namespace, and q:styleId is the one that carries the main
  // namespace. The two sit side by side without being duplicates.
  write_zip(docx_path, {{"word/document.xml", doc},
                      {"word/styles.xml", "<styles xmlns=\"" + w + "\"><style styleId=\"H\" xmlns:q=\"" + w +
                                              "\" q:styleId=\"H\"><name q:val=\"heading 1\"/></style></styles>"},
                      {"word/_rels/document.xml.rels", rels(rel("rId1", "http://x"))}});
  // The heading and the bold link show that the unusual prefixes were understood. Neither
  // "señuelo" nor "fuera" may appear: both stand in w: elements, and w: is bound to urn:otro here.
  EXPECT_EQ(docx_to_markdown(docx_path).text, "# Título\n\n[**enlace**](http://x)");
}

// Word's "Strict Open XML" saves the same markup under other namespace
// names. The test builds one document and its Strict copy, made by
// renaming the namespaces in every part, and both must convert alike.
TEST(Package, AStrictDocumentReadsLikeItsTransitionalCopy) {
  // Each pair holds the transitional name first and the Strict one second. The renaming loop below
  // relies on that order, and on no new name containing an old one.
  const std::pair<const char*, const char*> names[] = {
      {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
       "http://purl.oclc.org/ooxml/wordprocessingml/main"},
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
       "http://purl.oclc.org/ooxml/officeDocument/relationships"},
      {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"},
      {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
       "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing"},
  };
  // One document that touches many features: a heading, a nested list, bold and monospaced runs, a
  // link, a note, a table with a merged cell, a drawing and a VML picture. A namespace recognised
  // in one reader but not in another would then show as a difference.
  const std::string body =
      p("Informe", "<w:pStyle w:val=\"T1\"/>") + item("uno", "5") + item("dos", "5", 1) +
      "<w:p>" + r("negrita", "<w:b/>") + r(" y ") + r("config_file", "<w:rFonts w:ascii=\"Consolas\"/>") +
      "<w:hyperlink r:id=\"rId1\"><w:r><w:t>enlace</w:t></w:r></w:hyperlink>" +
      "<w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>" +
      "<w:tbl><w:tr><w:tc>" + p("a") + "</w:tc><w:tc>" + p("b") + "</w:tc></w:tr>" +
      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" + p("ancha") + "</w:tc></w:tr></w:tbl>" +
      "<w:p>" + drawing("rId2", "descr=\"Plano\"") + "</w:p>" +
      "<w:p><w:r><w:pict><v:shape><v:imagedata r:id=\"rId3\" title=\"viejo\"/></v:shape></w:pict></w:r></w:p>";
  const ZipMembers transitional{
      {"word/document.xml", document(body)},
      {"word/styles.xml", styles(R"(<w:style w:styleId="T1"><w:name w:val="heading 1"/></w:style>)")},
      {"word/numbering.xml",
       numbering(R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl>)"
                  R"(<w:lvl w:ilvl="1"><w:numFmt w:val="lowerLetter"/></w:lvl></w:abstractNum>)"
                  R"(<w:num w:numId="5"><w:abstractNumId w:val="0"/></w:num>)")},
      {"word/footnotes.xml",
       notes("footnotes", R"(<w:footnote w:id="2"><w:p><w:r><w:t>nota</w:t></w:r></w:p></w:footnote>)")},
      {"word/_rels/document.xml.rels",
       rels(rel("rId1", "http://ejemplo.org", " TargetMode=\"External\"") + rel("rId2", "media/image1.png") +
            rel("rId3", "media/image2.gif"))},
      {"word/media/image1.png", "PNG1"},
      {"word/media/image2.gif", "GIF2"},
  };
  // Starts as an exact copy, so both packages hold the same members in the same order and differ
  // only in the names replaced below. The two pictures contain none of those names and stay
  // identical.
  ZipMembers strict = transitional;
  // Each search resumes where the last replacement began. That ends because the text just put in
  // does not contain the old name, so the next match lies further on.
  for (auto& [name, bytes] : strict)
    for (const auto& [before, after] : names)
      for (std::size_t i = bytes.find(before); i != std::string::npos; i = bytes.find(before, i))
        bytes.replace(i, std::string_view(before).size(), after);
  // If the renaming had changed nothing, both packages would be the same and the comparison below
  // would prove nothing. ASSERT stops the test at that point.
  ASSERT_NE(strict[0].second, transitional[0].second);

  TempFolder c;
  write_zip(c.dir() / "transicional.docx", transitional);
  write_zip(c.dir() / "estricto.docx", strict);
  // The two outputs go to separate folders, but the asset folder and base name are the same. Left
  // to the file stems, the picture links would read "transicional" and "estricto" and the texts
  // could never be equal.
  const auto t = docx_to_markdown(c.dir() / "transicional.docx", c.dir() / "t", "assets", std::string("doc"));
  const auto e = docx_to_markdown(c.dir() / "estricto.docx", c.dir() / "e", "assets", std::string("doc"));
  // These checks pin down the transitional result first, so that two equally empty or damaged
  // texts cannot pass as alike.
  EXPECT_NE(t.text.find("# Informe"), std::string::npos) << t.text;
  EXPECT_NE(t.text.find("![Plano](assets/doc_img01.png)"), std::string::npos) << t.text;
  EXPECT_NE(t.text.find("^[nota]"), std::string::npos) << t.text;
  EXPECT_EQ(e.text, t.text);
  EXPECT_EQ(e.avisos, t.avisos);
  // Equal texts only prove equal links, so the picture files are compared byte for byte. The first
  // comes from the drawing and the second from the VML picture.
  for (const char* picture : {"doc_img01.png", "doc_img02.gif"})
    EXPECT_EQ(tolvane::io::read_file(c.dir() / "e" / "assets" / picture),
              tolvane::io::read_file(c.dir() / "t" / "assets" / picture));
}

TEST(Package, TheBaseNameFallsBackToTheFileStem) {
  TempFolder c;
  const std::string body = "<w:p>" + drawing("rId1") + "</w:p>";
  ZipMembers parts{{"word/_rels/document.xml.rels", rels(rel("rId1", "media/a.png"))}, {"word/media/a.png", "png"}};
  fs::path docx_path = package(c.dir(), body, parts, "Año fiscal – versión.docx");
  // An empty base name counts as none given. In the stem the accents survive, and the space, dash
  // and space before "versión" collapse into a single underscore.
  EXPECT_EQ(docx_to_markdown(docx_path, c.dir(), "assets", std::string()).text,
            "![a](assets/Año_fiscal_versión_img01.png)");
  EXPECT_EQ(docx_to_markdown(docx_path, c.dir(), "assets", std::string("Informe_final")).text,
            "![a](assets/Informe_final_img01.png)");
  EXPECT_EQ(docx_to_markdown(docx_path, c.dir(), "assets", std::string("??")).text, "![a](assets/doc_img01.png)");
}

// Nesting past the parser's limit is read with its deepest tags taken out:
// what stands below that depth loses its structure, the warning says so,
// and the paragraphs around it stay.
TEST(HostileInput, DeepNestingKeepsTheRestWithAWarning) {
  TempFolder c;
  std::string body = p("antes");
  // Each round opens two elements, so "x" ends up beneath 200000 of them. It is the text expected
  // to be lost, while "antes" and "después" are siblings of the nest.
  for (int i = 0; i < 100000; ++i) body += "<w:sdt><w:sdtContent>";
  body += p("x");
  for (int i = 0; i < 100000; ++i) body += "</w:sdtContent></w:sdt>";
  auto res = convert(c, body + p("después"));
  EXPECT_EQ(res.text, "antes\n\ndespués");
  // The whole list is compared, so the depth is reported once, not once per tag taken out.
  EXPECT_EQ(res.avisos, (tolvane::postprocess::Warnings{std::string(tolvane::converters::docx::kDeepNestingWarning)}));
}

TEST(HostileInput, NestingWithinTheParserLimitConverts) {
  TempFolder c;
  std::string body;
  std::string closing;
  // Builds 60 tables, each inside the first cell of the one before, which makes 180 elements of
  // nesting from the tables alone. The closing text is the same for every level, so it can be
  // appended in any order; it also gives each row a second, empty cell.
  for (int i = 0; i < 60; ++i) {
    body += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>n" + std::to_string(i) + "</w:t></w:r></w:p>";
    closing += "</w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>";
  }
  std::string para = "<w:p>";
  // Nests inline wrappers as well, 120 elements deep around a single run, because paragraphs and
  // tables may descend through different code.
  for (int i = 0; i < 60; ++i) para += "<w:ins><w:smartTag>";
  para += r("hondo");
  for (int i = 0; i < 60; ++i) para += "</w:smartTag></w:ins>";
  auto res = convert(c, body + closing + para + "</w:p>");
  // The inner tables are flattened into the first cell of the outermost one, with their texts
  // joined by <br> from the outside in.
  EXPECT_TRUE(res.text.starts_with("| n0 <br> n1 <br> n2 <br> n3")) << res.text.substr(0, 80);
  EXPECT_TRUE(res.text.ends_with("hondo"));
}

TEST(HostileInput, EntitiesAreNeitherExpandedWithoutBoundNorFetched) {
  TempFolder c;
  fs::path secret = c.dir() / "secreto.txt";
  // The file the external entity points at really exists, so fetching it would put its text in the
  // output, where the check below can see it.
  tolvane::io::write_file(secret, "CONTENIDO_SECRETO");
  std::string dtd = "<!DOCTYPE w:document [<!ENTITY ext SYSTEM \"file://" + secret.string() +
                    "\"><!ENTITY a \"aaaaaaaaaa\">";
  std::string prev = "a";
  // Every entity repeats the previous one ten times. The entity a has 10 characters, so e0 stands
  // for 100, e1 for 1000, and e9 for 100000000000.
  for (int i = 0; i < 10; ++i) {
    std::string n = "e" + std::to_string(i);
    dtd += "<!ENTITY " + n + " \"&" + prev + ";&" + prev + ";&" + prev + ";&" + prev + ";&" + prev + ";&" + prev +
           ";&" + prev + ";&" + prev + ";&" + prev + ";&" + prev + ";\">";
    prev = n;
  }
  dtd += "]>";
  // Both documents carry the same declarations, but each refers to one entity only, so the
  // external and the nested case are judged apart. After the loop, prev holds "e9", the largest
  // one.
  for (const std::string& reference : {std::string("&ext;"), "&" + prev + ";"}) {
    fs::path docx_path = c.dir() / "entidades.docx";
    write_zip(docx_path, {{"word/document.xml", dtd + document(p(reference))}});
    // The test accepts either a refusal through one of the two exceptions or a result that keeps
    // the limits below. An exception of another type fails it.
    try {
      auto res = docx_to_markdown(docx_path);
      EXPECT_EQ(res.text.find("CONTENIDO_SECRETO"), std::string::npos);
      // The bound is 1048576 bytes, far below the full expansion of e9 and far above what this
      // one-paragraph document needs.
      EXPECT_LT(res.text.size(), 1u << 20);
    } catch (const tolvane::io::XmlError&) {
      // Refusing the part is as good as an answer.
    } catch (const tolvane::io::XmlEntitiesError&) {
    }
  }
}

}  // namespace

namespace {

// Content a document only points at, or whose part was refused, is named in
// the warnings and left out; the rest of the document still converts.
struct LeftOutCase {
  // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores and requires each name to be unique.
  const char* name;
  std::string body;
  ZipMembers extra;
  std::string text;
  // The complete list in order. A warning that shows up several times in the text is expected here
  // once.
  std::vector<std::string> warnings;
};

const std::string kAltChunk = std::string(tolvane::converters::kAltChunkWarning);
const std::string kSubDoc = std::string(tolvane::converters::kSubDocWarning);
// Declares an entity and also uses it in the note. The endnotes case below declares one without
// using it and is refused all the same, so the declaration alone is enough.
const std::string kEntityNotes =
    R"(<!DOCTYPE w:footnotes [<!ENTITY e "eeeeeeee">]>)" +
    notes("footnotes", R"(<w:footnote w:id="1"><w:p><w:r><w:t>nota &e;</w:t></w:r></w:p></w:footnote>)");
// Has visible text before the reference, so a refused notes part can be seen to cost the note and
// not the paragraph.
const std::string kNoteRef = R"(<w:p><w:r><w:t>antes</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>)";

class LeftOut : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(LeftOut, IsNamedInTheWarnings) {
  TempFolder c;
  const LeftOutCase& k = GetParam();
  const auto res = convert(c, k.body, k.extra);
  EXPECT_EQ(res.text, k.text);
  EXPECT_EQ(res.avisos, k.warnings);
}

// In the first case rC has a part in the package and rD has none, yet both leave the same comment
// in the text and share one entry in the list. Inside a cell the comment stays within the table
// row. Refused notes are named in the list only, and refusing the endnotes does not cost the
// document its footnotes.
INSTANTIATE_TEST_SUITE_P(
    Package, LeftOut,
    ::testing::Values(
        LeftOutCase{"alt_chunk",
                    p("uno") + R"(<w:altChunk r:id="rC"/><w:altChunk r:id="rD"/>)" + p("dos"),
                    {{"word/_rels/document.xml.rels", rels(rel("rC", "afchunk.htm") + rel("rD", "b.rtf"))},
                     {"word/afchunk.htm", "<html><body>importado</body></html>"}},
                    "uno\n\n<!-- ADVERTENCIA: " + kAltChunk + " -->\n\n<!-- ADVERTENCIA: " + kAltChunk +
                        " -->\n\ndos",
                    {kAltChunk}},
        LeftOutCase{"sub_doc",
                    p("maestro") + R"(<w:subDoc r:id="rS"/>)",
                    {{"word/_rels/document.xml.rels",
                      rels(rel("rS", "file:///capitulo.docx", R"( TargetMode="External")"))}},
                    "maestro\n\n<!-- ADVERTENCIA: " + kSubDoc + " -->",
                    {kSubDoc}},
        LeftOutCase{"alt_chunk_in_a_cell",
                    "<w:tbl><w:tr><w:tc>" + p("a") + R"(<w:altChunk r:id="rC"/></w:tc><w:tc>)" + p("b") +
                        "</w:tc></w:tr></w:tbl>",
                    {},
                    "| a <br> <!-- ADVERTENCIA: " + kAltChunk + " --> | b |\n| --- | --- |",
                    {kAltChunk}},
        LeftOutCase{"footnotes_declaring_entities",
                    kNoteRef,
                    {{"word/footnotes.xml", kEntityNotes}},
                    "antes",
                    {"notas al pie no convertidas: «word/footnotes.xml» declara entidades XML propias, algo que "
                     "los documentos de Office y los libros electrónicos no hacen (posible bomba de entidades), "
                     "y no se leyó"}},
        LeftOutCase{"endnotes_declaring_entities_keep_the_footnotes",
                    kNoteRef,
                    {{"word/footnotes.xml",
                      notes("footnotes",
                            R"(<w:footnote w:id="1"><w:p><w:r><w:t>al pie</w:t></w:r></w:p></w:footnote>)")},
                     {"word/endnotes.xml", R"(<!DOCTYPE w:endnotes [<!ENTITY e "x">]>)" + notes("endnotes", "")}},
                    "antes ^[al pie]",
                    {"notas al final no convertidas: «word/endnotes.xml» declara entidades XML propias, algo que "
                     "los documentos de Office y los libros electrónicos no hacen (posible bomba de entidades), "
                     "y no se leyó"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
