// E-books: metadata header, chapters in spine order with their pictures
// inline, the table of contents left out, and damaged or protected books.
#include <gtest/gtest.h>

#include <string>

#include "../../support/zip_writer.hpp"
#include "../reading.hpp"

using tolvane::testing::read_failure;
using tolvane::testing::read_path;
using tolvane::testing::ScratchDir;
using tolvane::testing::ZipWriter;

namespace {

// Points to a package document inside OEBPS/, so the manifest's hrefs are relative to that folder
// and not to the root of the archive.
const char* kContainer = R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";

// Two identifiers are given on purpose: unique-identifier="uid" selects the second, so the ISBN
// listed first must not be the one shown. The title holds asterisks to be escaped, and the two
// creators have to share one line. The manifest and spine are inserted as raw XML.
std::string package(const std::string& manifest, const std::string& spine) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="isbn">978-0-00</dc:identifier>
    <dc:identifier id="uid">urn:uuid:1234</dc:identifier>
    <dc:title>Manual de *config_file*</dc:title>
    <dc:creator>Ana Pérez</dc:creator>
    <dc:creator>Luis Gil</dc:creator>
    <dc:language>es</dc:language>
    <dc:date>2024-05-01</dc:date>
  </metadata>
  <manifest>)" +
         manifest + "</manifest>\n  <spine>" + spine + "</spine>\n</package>";
}

// The title "Capítulo" in the head is there to be ignored: the expected texts hold what is in the
// body.
std::string chapter(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Capítulo</title></head><body>)" +
         body + "</body></html>";
}

// The first chapter's href is percent-encoded, while its archive member is named "cap 1.xhtml"
// with a real space, so the href has to be decoded before the lookup. The property "nav" marks the
// table of contents.
const char* kManifest = R"(
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
    <item id="c1" href="Text/cap%201.xhtml" media-type="application/xhtml+xml"/>
    <item id="c2" href="Text/cap2.xhtml" media-type="application/xhtml+xml"/>
    <item id="img" href="Images/logo.png" media-type="image/png"/>
)";

ZipWriter two_chapter_book() {
  ZipWriter book;
  book.add("mimetype", "application/epub+zip")
      .add("META-INF/container.xml", kContainer)
      .add("OEBPS/content.opf",
           package(kManifest, R"(<itemref idref="nav"/><itemref idref="c1"/><itemref idref="c2"/>)"))
      .add("OEBPS/nav.xhtml", chapter("<nav><ol><li><a href='Text/cap%201.xhtml'>Uno</a></li></ol></nav>"))
      .add("OEBPS/Text/cap 1.xhtml",
           chapter("<h1>Uno</h1><p>Texto <em>primero</em>.</p>"
                   "<p><img src='../Images/logo.png' alt='Logo'/></p>"))
      .add("OEBPS/Text/cap2.xhtml",
           chapter("<h1>Dos</h1><p>Ver <a href='cap%201.xhtml#s1'>uno</a>.</p>"
                   "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
                   "<image xlink:href='../Images/logo.png'/></svg>"))
      .add("OEBPS/Images/logo.png", "PNG");
  return book;
}

TEST(EpubReader, MetadataThenChaptersInOrderWithPicturesInline) {
  ScratchDir dir;
  two_chapter_book().write(dir / "libro.epub");
  const auto r = read_path(dir / "libro.epub");
  // Both pictures come from ../Images/logo.png, resolved from the chapter's folder, and "UE5H" is
  // base64 for the member's three bytes "PNG". The SVG image has no alternative text, so its
  // brackets are empty. The link between chapters keeps its href as written.
  EXPECT_EQ(r.text,
            "# Manual de \\*config_file\\*\n\n"
            "- Autores: Ana Pérez; Luis Gil\n"
            "- Idioma: es\n"
            "- Fecha: 2024-05-01\n"
            "- Identificador: urn:uuid:1234\n\n"
            "# Uno\n\nTexto *primero*.\n\n![Logo](data:image/png;base64,UE5H)\n\n"
            "# Dos\n\nVer [uno](cap%201.xhtml#s1).\n\n![](data:image/png;base64,UE5H)");
  EXPECT_TRUE(r.avisos.empty());
  // Without pictures, none is written.
  EXPECT_EQ(read_path(dir / "libro.epub", false).text.find("!["), std::string::npos);
}

// The spine goes through four bad entries before the good one: a path that climbs out of the book,
// a member that does not exist, an id absent from the manifest, and an audio file. The sound
// chapter comes last, so it is read only if none of the others stops the reading.
TEST(EpubReader, SpineOutsideThePackageOrToMissingMembersIsNotedAndSkipped) {
  ScratchDir dir;
  ZipWriter book;
  book.add("META-INF/container.xml", kContainer)
      .add("OEBPS/content.opf",
           package(R"(<item id="a" href="../../../../etc/passwd" media-type="application/xhtml+xml"/>
                      <item id="b" href="falta.xhtml" media-type="application/xhtml+xml"/>
                      <item id="c" href="bien.xhtml" media-type="application/xhtml+xml"/>
                      <item id="d" href="audio.mp3" media-type="audio/mpeg"/>)",
                   R"(<itemref idref="a"/><itemref idref="b"/><itemref idref="x"/><itemref idref="d"/>
                      <itemref idref="c"/>)"))
      .add("OEBPS/audio.mp3", "ID3")
      .add("OEBPS/bien.xhtml", chapter("<p>Bien <img src='../../../outside.png'/><img src='no.png'/></p>"))
      .write(dir / "roto.epub");
  const auto r = read_path(dir / "roto.epub");
  // Pictures that cannot be embedded keep their original reference in the text.
  EXPECT_NE(r.text.find("Bien ![](../../../outside.png)![](no.png)"), std::string::npos) << r.text;
  // The warnings follow the order of the spine, with the chapter's picture last. A path outside
  // the book is quoted as written, and a missing member by its resolved name, "OEBPS/falta.xhtml".
  // The picture outside the book gets no warning of its own.
  EXPECT_EQ(r.avisos, (tolvane::postprocess::Warnings{
                          "el índice de lectura apunta fuera del libro («../../../../etc/passwd»)",
                          "falta en el libro «OEBPS/falta.xhtml», que el índice de lectura nombra",
                          "el índice de lectura nombra «x», que no está en el libro",
                          "«OEBPS/audio.mp3» no se incluyó: no es un documento legible (audio/mpeg)",
                          "falta en el libro la imagen «OEBPS/no.png»",
                      }));
}

// Books often point several spine entries at anchors within one file. Reading the file for each of
// them would repeat its whole text, so it is read at its first mention and passed over afterwards.
TEST(EpubReader, AFileListedManyTimesInTheSpineIsReadOnce) {
  struct Case {
    const char* name;
    const char* manifest;
    const char* spine;
  };
  // The cases differ in how the repeat is written: different fragments, a plain href followed by
  // "./uno.xhtml#o2", or one id listed twice. The second needs the path normalised as well as the
  // fragment removed. The last has no repeats and gives the same text, which makes it the control.
  const Case cases[] = {
      {"fragments",
       R"(<item id="o1" href="uno.xhtml#o1" media-type="application/xhtml+xml"/>
          <item id="o2" href="uno.xhtml#o2" media-type="application/xhtml+xml"/>
          <item id="d" href="dos.xhtml" media-type="application/xhtml+xml"/>
          <item id="o3" href="uno.xhtml#o3" media-type="application/xhtml+xml"/>)",
       R"(<itemref idref="o1"/><itemref idref="o2"/><itemref idref="d"/><itemref idref="o3"/>)"},
      {"plain and fragment",
       R"(<item id="u" href="uno.xhtml" media-type="application/xhtml+xml"/>
          <item id="d" href="dos.xhtml" media-type="application/xhtml+xml"/>
          <item id="o2" href="./uno.xhtml#o2" media-type="application/xhtml+xml"/>)",
       R"(<itemref idref="u"/><itemref idref="d"/><itemref idref="o2"/>)"},
      {"one id twice",
       R"(<item id="u" href="uno.xhtml" media-type="application/xhtml+xml"/>
          <item id="d" href="dos.xhtml" media-type="application/xhtml+xml"/>)",
       R"(<itemref idref="u"/><itemref idref="d"/><itemref idref="u"/>)"},
      {"no repeats",
       R"(<item id="u" href="uno.xhtml" media-type="application/xhtml+xml"/>
          <item id="d" href="dos.xhtml" media-type="application/xhtml+xml"/>)",
       R"(<itemref idref="u"/><itemref idref="d"/>)"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipWriter().add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf", package(c.manifest, c.spine))
        .add("OEBPS/uno.xhtml", chapter("<h1 id='o1'>Uno</h1><h2 id='o2'>Uno.dos</h2><p id='o3'>fin</p>"))
        .add("OEBPS/dos.xhtml", chapter("<h1>Dos</h1>"))
        .write(dir / "libro.epub");
    const auto r = read_path(dir / "libro.epub");
    // Skips the metadata header, which is the same in each case. If the heading were missing, find
    // would return npos and substr would throw, so the test would still fail.
    const std::string body = r.text.substr(r.text.find("# Uno"));
    EXPECT_EQ(body, "# Uno\n\n## Uno.dos\n\nfin\n\n# Dos");
    EXPECT_TRUE(r.avisos.empty());
  }
}

TEST(EpubReader, PackageFoundWithoutContainerAndBadBooksFailClearly) {
  ScratchDir dir;
  // With no container.xml, the package document has to be found by its .opf extension. It lies at
  // the root here, so "c.html" is relative to the root, and the chapter is a bare HTML fragment
  // typed as text/html.
  ZipWriter().add("libro.opf", package("<item id='c' href='c.html' media-type='text/html'/>",
                                       "<itemref idref='c'/>"))
      .add("c.html", "<p>Sin contenedor</p>")
      .write(dir / "suelto.epub");
  EXPECT_NE(read_path(dir / "suelto.epub").text.find("Sin contenedor"), std::string::npos);

  // A readable archive with no package document at all, so the message can say exactly what is
  // lacking.
  ZipWriter().add("mimetype", "application/epub+zip").write(dir / "vacio.epub");
  EXPECT_EQ(read_failure(dir / "vacio.epub"),
            "«vacio.epub» no es un libro EPUB válido: no tiene documento de paquete (.opf)");

  ZipWriter().add("META-INF/container.xml", kContainer)
      .add("OEBPS/content.opf", "<package><metadata>")
      .write(dir / "opf.epub");
  // Only the start of the message is checked, as far as the colon; the detail after it is left
  // open.
  EXPECT_NE(read_failure(dir / "opf.epub").find("«opf.epub» no es un libro EPUB válido: "),
            std::string::npos);

  dir.write("texto.epub", "no es un zip");
  EXPECT_EQ(read_failure(dir / "texto.epub"), "«texto.epub» no es un libro EPUB válido o está dañado");
}

// Encryption alone must not condemn a book, because embedded fonts may be scrambled in books that
// are otherwise free to read.
TEST(EpubReader, DrmProtectedBooksFailButObfuscatedFontsDoNot) {
  ScratchDir dir;
  // The same member is named as encrypted whatever the algorithm, so the algorithm is the only
  // difference between the book that is refused and the one that is read.
  const auto encryption = [](const char* algorithm) {
    return std::string(R"(<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container"
        xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData>
        <enc:EncryptionMethod Algorithm=")") +
           algorithm + R"("/><enc:CipherData><enc:CipherReference URI="OEBPS/Text/cap2.xhtml"/>
        </enc:CipherData></enc:EncryptedData></encryption>)";
  };
  two_chapter_book()
      .add("META-INF/encryption.xml", encryption("http://www.w3.org/2001/04/xmlenc#aes128-cbc"))
      .write(dir / "drm.epub");
  EXPECT_EQ(read_failure(dir / "drm.epub"), "«drm.epub» está protegido con DRM y no se puede leer");
  // A rights.xml is enough for the book to be refused, even with no encryption.xml.
  two_chapter_book().add("META-INF/rights.xml", "<rights/>").write(dir / "adobe.epub");
  EXPECT_EQ(read_failure(dir / "adobe.epub"), "«adobe.epub» está protegido con DRM y no se puede leer");
  two_chapter_book()
      .add("META-INF/encryption.xml", encryption("http://www.idpf.org/2008/embedding"))
      .write(dir / "fuentes.epub");
  // "# Dos" is the heading of the very chapter that encryption.xml names, so finding it shows that
  // the chapter was still read.
  EXPECT_NE(read_path(dir / "fuentes.epub").text.find("# Dos"), std::string::npos);
}

}  // namespace
