// Pictures: written whole into the asset folder under our own names, or a
// visible warning in their place.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "converters/docx/docx_markdown.hpp"
#include "package_builder.hpp"
#include "io/disk.hpp"

using namespace docx_test;
using tolvane::converters::docx_to_markdown;

namespace {

// The lengths are given because the second piece starts with a zero byte, where a plain C string
// would end. The zero and the line-end bytes make a write that cuts or translates the content show
// up in the comparisons.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\x01\x02", 3) + "datos";

std::string paragraph_with(const std::string& drawings) { return "<w:p>" + drawings + "</w:p>"; }

// Walks the folder recursively and returns relative paths with forward slashes on every platform.
// Comparing the whole set also catches files nobody expected; empty folders are not listed. The
// folder must exist, or the iterator throws.
std::set<std::string> files(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).generic_string());
  return out;
}

TEST(Pictures, APictureIsWrittenWholeAndLinked) {
  TempFolder c;
  // The package name has a space in it, which the picture name must turn into an underscore:
  // "Informe final" becomes "Informe_final_img01.png".
  auto docx_path = package(c.dir(), paragraph_with(drawing("rId5", R"(name="Imagen 1" descr="Plano de planta")")),
                      {{"word/_rels/document.xml.rels", rels(rel("rId5", "media/image1.png"))},
                       {"word/media/image1.png", kPng}},
                      "Informe final.docx");
  // Only the output folder is given, so the asset folder "assets" and the base name taken from the
  // file stem are the defaults.
  auto r = docx_to_markdown(docx_path, c.dir());
  EXPECT_EQ(r.text, "![Plano de planta](assets/Informe_final_img01.png)");
  EXPECT_TRUE(r.avisos.empty());
  EXPECT_EQ(tolvane::io::read_file(c.dir() / "assets" / "Informe_final_img01.png"), kPng);
}

struct AltCase {
  const char* name;
  // Attributes placed as they are on the drawing's properties element, so they must already be
  // escaped for XML.
  std::string docpr;
  // The alternative text alone; the test adds the link around it.
  std::string expected;
};

class AltText : public ::testing::TestWithParam<AltCase> {};

TEST_P(AltText, ComesFromTheDrawingProperties) {
  TempFolder c;
  auto r = convert(c, paragraph_with(drawing("rId1", GetParam().docpr)),
                     {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/image1.png"))},
                      {"word/media/image1.png", kPng}});
  EXPECT_EQ(r.text, "![" + GetParam().expected + "](assets/prueba_img01.png)");
}

// The order of preference is description, title, name and then the stem of the target file, and an
// empty description counts as absent. Tidying joins runs of white space, including the line break
// from &#10;, trims the ends and turns "]" into ")", which keeps the text from closing the link
// early.
INSTANTIATE_TEST_SUITE_P(
    Cases, AltText,
    ::testing::Values(AltCase{"description_tidied", "descr=\"Vista  [lateral]&#10; del eje \"", "Vista [lateral) del eje"},
                      AltCase{"title_when_no_description", R"(descr="" title="Título" name="n")", "Título"},
                      AltCase{"name_last", R"(name="Imagen 3")", "Imagen 3"},
                      AltCase{"otherwise_the_file_name", "", "image1"},
                      // Alternative texts are never escaped.
                      AltCase{"no_escapes", R"(descr="a_b_ *c*")", "a_b_ *c*"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pictures, TheSameRelationshipTwiceWritesOneFile) {
  TempFolder c;
  // The same target is reached through two relationships, and rId1 is used twice. Files are shared
  // per relationship id and not per target, so rId2 gets a second file with the same content.
  auto r = convert(c,
                     paragraph_with(drawing("rId1", R"(descr="uno")") + drawing("rId1")) +
                         paragraph_with(drawing("rId2")),
                     {{"word/_rels/document.xml.rels",
                       rels(rel("rId1", "media/image1.png") + rel("rId2", "media/image1.png"))},
                      {"word/media/image1.png", kPng}});
  // The alternative text belongs to each use and not to the file. The repeated rId1 has no
  // properties and reads "Imagen", while the first use of rId2 falls back to the file name.
  EXPECT_EQ(r.text,
            "![uno](assets/prueba_img01.png)![Imagen](assets/prueba_img01.png)\n\n"
            "![image1](assets/prueba_img02.png)");
  EXPECT_EQ(files(c.dir()), (std::set<std::string>{"prueba.docx", "assets/prueba_img01.png", "assets/prueba_img02.png"}));
}

struct TargetCase {
  const char* name;
  // The target as the relationship writes it, before it is resolved against the word folder.
  std::string target;
  // The member name the target has to resolve to. The picture is stored only there, so any other
  // reading of the target would give a "not found" warning instead of a link.
  std::string member;
  std::string file;  // written file, "" for none
};

class Targets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(Targets, ResolveInsideThePackageAndKeepKnownExtensions) {
  TempFolder c;
  auto r = convert(c, paragraph_with(drawing("rId1", R"(descr="d")")),
                     {{"word/_rels/document.xml.rels", rels(rel("rId1", GetParam().target))},
                      {GetParam().member, kPng}});
  EXPECT_EQ(r.text, "![d](assets/" + GetParam().file + ")");
  EXPECT_EQ(tolvane::io::read_file(c.dir() / "assets" / GetParam().file), kPng);
}

// Leading slashes are dropped and an existing word/ is not doubled, so all four of the first forms
// reach the same member; "../" climbs from word/ to the package root. Extensions are lowered, only
// the part after the last dot counts ("a.b.TIFF" gives .tiff), and an unknown or empty one becomes
// .png.
INSTANTIATE_TEST_SUITE_P(
    Cases, Targets,
    ::testing::Values(TargetCase{"relative", "media/x.png", "word/media/x.png", "prueba_img01.png"},
                      TargetCase{"leading_slash", "/media/x.png", "word/media/x.png", "prueba_img01.png"},
                      TargetCase{"with_word_folder", "word/media/x.png", "word/media/x.png", "prueba_img01.png"},
                      TargetCase{"slashes_and_word_folder", "//word/media/x.png", "word/media/x.png", "prueba_img01.png"},
                      TargetCase{"climbs_one_level", "../media/x.png", "media/x.png", "prueba_img01.png"},
                      TargetCase{"upper_case", "media/image2.JPG", "word/media/image2.JPG", "prueba_img01.jpg"},
                      TargetCase{"unknown_extension", "media/image3.bin", "word/media/image3.bin", "prueba_img01.png"},
                      TargetCase{"no_extension", "media/image4", "word/media/image4", "prueba_img01.png"},
                      TargetCase{"trailing_dot", "media/image4.", "word/media/image4.", "prueba_img01.png"},
                      TargetCase{"tiff", "media/a.b.TIFF", "word/media/a.b.TIFF", "prueba_img01.tiff"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pictures, WindowsMetafilesAreWrittenWithAWarningInTheListOnly) {
  TempFolder c;
  // One target has its extension in capitals, so the format must be recognised whatever the case.
  auto r = convert(c, paragraph_with(drawing("rId1")) + paragraph_with(drawing("rId2")),
                     {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/image5.emf") + rel("rId2", "media/b.WMF"))},
                      {"word/media/image5.emf", "emf"},
                      {"word/media/b.WMF", "wmf"}});
  // The links look like those of any other picture. The note about the viewer goes to the list
  // alone, because the picture has been written and nothing is missing from the text.
  EXPECT_EQ(r.text, "![image5](assets/prueba_img01.emf)\n\n![b](assets/prueba_img02.wmf)");
  EXPECT_EQ(r.avisos,
            (std::vector<std::string>{
                "prueba_img01.emf: formato .emf de Windows; puede no verse en el visor de Markdown, pero el archivo está completo",
                "prueba_img02.wmf: formato .wmf de Windows; puede no verse en el visor de Markdown, pero el archivo está completo"}));
}

TEST(Pictures, FailuresLeaveAVisibleWarningAndNoFile) {
  TempFolder c;
  // Three situations are mixed: rIdNada has no relationship, rIdFalta has one whose member is not
  // in the package, and the last two are external. Their TargetMode values differ in case and must
  // be read alike.
  auto r = convert(c,
                     paragraph_with(drawing("rIdNada") + drawing("rIdFalta") + drawing("rIdNada")) +
                         paragraph_with(drawing("rIdFuera", R"(descr="logo")") + drawing("rIdFuera2")),
                     {{"word/_rels/document.xml.rels",
                       rels(rel("rIdFalta", "media/falta.png") +
                            rel("rIdFuera", "http://example.com/l.png", R"( TargetMode="EXTERNAL")") +
                            rel("rIdFuera2", "file:///c:/x.png", R"( TargetMode="external")"))}});
  const std::string no_ref = "<!-- ADVERTENCIA: imagen sin referencia (rIdNada) -->";
  // An external picture is linked by its own address, without a warning or a copy. The failed ones
  // leave a comment exactly where the picture would have been.
  EXPECT_EQ(r.text, no_ref + "<!-- ADVERTENCIA: imagen no encontrada dentro del .docx (media/falta.png) -->" +
                         no_ref + "\n\n![logo](http://example.com/l.png)![Imagen](file:///c:/x.png)");
  // rIdNada fails twice and shows twice in the text, but the list holds each message once.
  EXPECT_EQ(r.avisos, (std::vector<std::string>{"imagen sin referencia (rIdNada)",
                                                "imagen no encontrada dentro del .docx (media/falta.png)"}));
  // The asset folder is created only when there is a picture to write, so a document whose
  // pictures all fail leaves no empty folder behind.
  EXPECT_FALSE(fs::exists(c.dir() / "assets"));
}

TEST(Pictures, WithoutAnOutputFolderNothingIsWritten) {
  TempFolder c;
  // The three drawings are a present picture, a missing one and the present one again, so the
  // repeat has to produce its warning without a stored file name to reuse.
  auto docx_path = package(c.dir(), paragraph_with(drawing("rId1") + drawing("rId2") + drawing("rId1")),
                      {{"word/_rels/document.xml.rels",
                        rels(rel("rId1", "media/image1.png") + rel("rId2", "media/falta.png"))},
                       {"word/media/image1.png", kPng}});
  auto r = docx_to_markdown(docx_path);
  const std::string warning = "imagen «image1.png» no extraída: no hay carpeta de salida";
  // The missing member keeps its own message even with no folder to write to, so the package is
  // checked in this mode too.
  EXPECT_EQ(r.text, "<!-- ADVERTENCIA: " + warning + " --><!-- ADVERTENCIA: imagen no encontrada dentro del .docx "
                     "(media/falta.png) --><!-- ADVERTENCIA: " + warning + " -->");
  EXPECT_EQ(r.avisos, (std::vector<std::string>{warning, "imagen no encontrada dentro del .docx (media/falta.png)"}));
  // The package itself is the only file left, which shows that nothing was written beside the
  // source for want of an output folder.
  EXPECT_EQ(files(c.dir()), std::set<std::string>{"prueba.docx"});
}

TEST(Pictures, VmlPicturesAndDrawingsWithoutPictures) {
  TempFolder c;
  // The title has spaces at its ends and a double one in the middle. Unlike a drawing's
  // description, it reaches the link with all of them.
  const std::string vml = R"(<w:r><w:pict><v:shape><v:imagedata r:id="rId1" title="  Título  VML "/></v:shape></w:pict></w:r>)";
  // An empty relationship id is no reference at all, so this object leaves neither a link nor a
  // warning.
  const std::string object = R"(<w:r><w:object><v:shape><v:imagedata r:id="" /></v:shape></w:object></w:r>)";
  // A drawing that holds a text box and no a:blip. Its name must not turn up as the alternative
  // text of a picture that does not exist.
  const std::string box = R"(<w:r><w:drawing><wp:anchor><wp:docPr id="2" name="Cuadro de texto"/>)"
                           R"(<a:graphic><a:graphicData><w:txbxContent><w:p><w:r><w:t>dentro</w:t></w:r></w:p>)"
                           R"(</w:txbxContent></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>)";
  // r:link stands in for an empty r:embed.
  const std::string linked = R"(<w:r><w:drawing><a:blip r:embed="" r:link="rId1"/></w:drawing></w:r>)";
  // The helper is written docx_test::r because the variable r being declared here already hides it
  // inside its own initialiser.
  auto r = convert(c, paragraph_with(docx_test::r("a") + vml + object + box + linked),
                     {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/image1.png"))},
                      {"word/media/image1.png", kPng}});
  // The text box is no picture; its paragraph follows the one it is in.
  EXPECT_EQ(r.text, "a![  Título  VML ](assets/prueba_img01.png)![Imagen](assets/prueba_img01.png)\n\ndentro");
}

TEST(Pictures, TheAssetFolderNameLosesItsSlashes) {
  TempFolder c;
  auto docx_path = package(c.dir(), paragraph_with(drawing("rId1")),
                      {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/image1.png"))},
                       {"word/media/image1.png", kPng}});
  // The slashes at both ends are removed, so the link stays relative to the Markdown file instead
  // of starting at a root. The given base name is cleaned like a file stem: "Otro nombre" becomes
  // "Otro_nombre".
  auto r = docx_to_markdown(docx_path, c.dir(), "/img/", "Otro nombre");
  EXPECT_EQ(r.text, "![image1](img/Otro_nombre_img01.png)");
  EXPECT_TRUE(fs::exists(c.dir() / "img" / "Otro_nombre_img01.png"));
}

TEST(Pictures, ATargetThatClimbsOutOfThePackageNeverSteersTheWrite) {
  TempFolder c;
  // The output goes one level below the temporary folder, so a write that climbed a level would
  // still land where the listing at the end can see it.
  fs::path inner = c.dir() / "salida";
  fs::create_directories(inner);
  // The member name that "../../../../x/evil.png" resolves to inside the
  // package, so that the picture is found and written.
  auto docx_path = package(c.dir(), paragraph_with(drawing("rId1")),
                      {{"word/_rels/document.xml.rels", rels(rel("rId1", "../../../../x/evil.png"))},
                       {"../x/evil.png", kPng}});
  auto r = docx_to_markdown(docx_path, inner);
  // The target contributes only its stem, as alternative text. The folder and file name come from
  // the arguments and the document's own name.
  EXPECT_EQ(r.text, "![evil](assets/prueba_img01.png)");
  // Lists the whole temporary folder and not just the output folder, so a picture written beside
  // "salida" would break the equality.
  EXPECT_EQ(files(c.dir()), (std::set<std::string>{"prueba.docx", "salida/assets/prueba_img01.png"}));
}

TEST(Pictures, AFailedWriteFailsTheDocumentAndKeepsEarlierPictures) {
  TempFolder c;
  auto docx_path = package(c.dir(), paragraph_with(drawing("rId1")) + paragraph_with(drawing("rId2")),
                      {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/a.png") + rel("rId2", "media/b.png"))},
                       {"word/media/a.png", kPng},
                       {"word/media/b.png", kPng}});
  // A folder standing where the second picture's file must go.
  fs::create_directories(c.dir() / "assets" / "prueba_img02.png");
  // A picture that is missing from the package costs only a warning, but one that cannot be
  // written stops the conversion. The exception type is left open here.
  EXPECT_ANY_THROW(docx_to_markdown(docx_path, c.dir()));
  // The first picture was complete before the second one failed, and the failure does not undo it.
  EXPECT_EQ(tolvane::io::read_file(c.dir() / "assets" / "prueba_img01.png"), kPng);
}

TEST(Pictures, TheHundredthPictureHasThreeDigits) {
  TempFolder c;
  std::string body;
  std::string relationships;
  ZipMembers parts;
  // Counts from 1 so that the number in each source name matches the number the converter gives
  // the written file.
  for (int i = 1; i <= 100; ++i) {
    std::string id = "rId" + std::to_string(i);
    body += paragraph_with(drawing(id));
    relationships += rel(id, "media/i" + std::to_string(i) + ".gif");
    parts.emplace_back("word/media/i" + std::to_string(i) + ".gif", "GIF");
  }
  // Added after the loop because a single relationships part has to hold all hundred entries.
  parts.emplace_back("word/_rels/document.xml.rels", rels(relationships));
  auto r = convert(c, body, parts);
  // Numbers are padded to two digits and simply grow beyond that, so the hundredth file ends in
  // img100 and is not cut or renumbered.
  EXPECT_TRUE(r.text.ends_with("![i100](assets/prueba_img100.gif)")) << r.text.substr(r.text.size() - 80);
  // The ninth file keeps its leading zero: the width does not follow the total number of pictures,
  // which would have given img009.
  EXPECT_TRUE(fs::exists(c.dir() / "assets" / "prueba_img09.gif"));
}

}  // namespace
