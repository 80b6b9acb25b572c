// The libraries' error codes in the words users read: Spanish for what a
// damaged, cut or foreign file gives; the library's own text only for a
// code without a translation, and then in parentheses.
#include <gtest/gtest.h>

#include <libxml/xmlerror.h>
#include <zip.h>

#include <cerrno>
#include <string>

#include "../support/write_zip.hpp"
#include "../support/scratch_dir.hpp"
#include "io/library_errors.hpp"
#include "io/xml.hpp"
#include "io/zip.hpp"

namespace t = tolvane::io;

namespace {

const std::string kFixtures = std::string(TOLVANE_TEST_DATA) + "/io/fixtures/";

// Returns the marker "(sin error)" when the text parses, so a case that wrongly succeeds shows up
// as a plain mismatch in the caller's comparison. Only XmlError is caught; another kind of
// exception fails the test.
std::string xml_failure(const std::string& bytes) {
  try {
    t::XmlDocument::parse(bytes, "word/document.xml");
  } catch (const t::XmlError& e) {
    return e.what();
  }
  return "(sin error)";
}

TEST(LibraryErrors, SystemErrorsUsersMeet) {
  EXPECT_EQ(t::describe_system_error(ENOENT), "no existe el archivo o la carpeta");
  EXPECT_EQ(t::describe_system_error(EACCES), "permiso denegado");
  EXPECT_EQ(t::describe_system_error(ENOMEM), "no hay memoria suficiente");
}

TEST(LibraryErrors, ZipCodes) {
  const struct {
    int code;
    const char* spanish;
  } cases[] = {
      {ZIP_ER_NOZIP, "no es un archivo ZIP"},
      {ZIP_ER_INCONS, "el archivo ZIP está dañado (su índice no cuadra con su contenido)"},
      {ZIP_ER_EOF, "el archivo termina antes de tiempo; parece cortado"},
      {ZIP_ER_CRC, "los datos no superan la suma de comprobación; están dañados"},
      {ZIP_ER_ZLIB, "los datos comprimidos están dañados"},
      {ZIP_ER_COMPNOTSUPP, "usa un método de compresión que no se puede leer"},
      {ZIP_ER_WRONGPASSWD, "está protegido con contraseña"},
      {ZIP_ER_OPEN, "no se pudo abrir el archivo"},
      {ZIP_ER_MEMORY, "no hay memoria suficiente"},
  };
  for (const auto& c : cases) EXPECT_EQ(t::describe_zip_error(c.code), c.spanish) << c.code;

  // A code libzip may add later keeps its own words, in parentheses.
  const std::string unknown = t::describe_zip_error(9999);
  // rfind with position 0 can match only at the start, so this is a prefix check. The words inside
  // the parentheses stay unchecked because they are libzip's own.
  EXPECT_EQ(unknown.rfind("error de la biblioteca ZIP (", 0), 0u) << unknown;
  EXPECT_EQ(unknown.back(), ')');

  // A failed read says what the system said, in Spanish too.
  zip_error_t read_failure;
  zip_error_init(&read_failure);
  // This error carries two codes, libzip's and the system's errno, so the whole structure is
  // passed on: ZIP_ER_READ alone could not tell EACCES from another cause.
  zip_error_set(&read_failure, ZIP_ER_READ, EACCES);
  EXPECT_EQ(t::describe_zip_error(read_failure), "error de lectura: permiso denegado");
  zip_error_fini(&read_failure);
}

TEST(LibraryErrors, ZipPackagesThatCannotBeOpened) {
  try {
    t::ZipArchive z(kFixtures + "notzip.zip");
    ADD_FAILURE() << "opened";
  } catch (const t::ZipError& e) {
    EXPECT_EQ(std::string(e.what()),
              "no se pudo abrir «" + kFixtures + "notzip.zip» como paquete ZIP: no es un archivo ZIP");
  }
}

TEST(LibraryErrors, MalformedXmlSaysWhatIsWrong) {
  const struct {
    std::string xml;
    std::string why;
  } cases[] = {
      // libxml2 reports the last of the errors it met, which for a cut
      // file is the element left open.
      {"<w:body><w:p>", "(línea 1: termina con la etiqueta «p» sin cerrar; parece cortado)"},
      {"<a>\n<b\n", "(línea 3: termina con la etiqueta «a» sin cerrar; parece cortado)"},
      {"", "(línea 1: está vacío o no empieza por una etiqueta)"},
      {"texto suelto", "(línea 1: está vacío o no empieza por una etiqueta)"},
      {"<a/><b/>", "(línea 1: no termina donde debería: está cortado o sigue tras su final)"},
      {"<a>&nbsp;</a>", "(línea 1: la entidad «&nbsp;» no está definida)"},
      {"<a b='1' b='2'/>", "(línea 1: un elemento repite el atributo «b»)"},
      {"<a>\x01</a>", "(línea 1: contiene un carácter no permitido en XML)"},
  };
  for (const auto& c : cases) {
    const std::string failure = xml_failure(c.xml);
    EXPECT_EQ(failure, "«word/document.xml» no es XML bien formado " + c.why) << c.xml;
  }
}

TEST(LibraryErrors, AMemberReadInPiecesThatIsCutSaysSo) {
  // Three start tags and nothing closed. Parsed whole, text cut like this names the open tag, as
  // in the first case of the test above; read as a stream it gets a more general wording without
  // the tag.
  const std::string xml = "<w:document><w:body><w:p>";
  const tolvane::testing::ScratchDir dir;
  const auto package = dir / "corte.docx";
  tolvane::testing::write_zip(package, {{"word/document.xml", xml}});
  std::string failure = "(sin error)";
  try {
    t::ZipArchive zip(package);
    t::XmlStreamReader reader(*zip.open("word/document.xml"), "word/document.xml");
    // The tags before the cut are well formed, so the reader has to be driven on until it meets
    // the missing end.
    while (reader.next()) {
    }
  } catch (const t::XmlError& e) {
    failure = e.what();
  }
  EXPECT_EQ(failure,
            "«word/document.xml» no es XML bien formado (línea 1: no termina donde debería: está cortado o "
            "sigue tras su final)");
}

TEST(LibraryErrors, XmlErrorsNameTheTagsLibxmlReports) {
  xmlError e{};
  e.code = XML_ERR_TAG_NAME_MISMATCH;
  // Arrays rather than literals, because str1 and str2 point to non-const char.
  char open[] = "w:p", close[] = "w:body";
  e.str1 = open;
  e.str2 = close;
  EXPECT_EQ(t::describe_xml_error(e), "la etiqueta «w:p» se cierra con «w:body»");
  // With one of the names absent, the wording without names must be chosen.
  e.str2 = nullptr;
  EXPECT_EQ(t::describe_xml_error(e), "una etiqueta de cierre no corresponde a la que está abierta");
}

// Both errors carry XML_ERR_INTERNAL_ERROR, so only the message text can tell them apart. Its
// final newline is dropped before it goes into the parentheses: "something odd\n" becomes
// "(something odd)".
TEST(LibraryErrors, LibxmlsOwnLimitsAreToldApartFromItsOtherInternalErrors) {
  xmlError e{};
  e.code = XML_ERR_INTERNAL_ERROR;
  char depth[] = "Excessive depth in document: 256 use XML_PARSE_HUGE option\n";
  e.message = depth;
  EXPECT_EQ(t::describe_xml_error(e), "tiene los elementos anidados a demasiada profundidad");
  char other[] = "something odd\n";
  e.message = other;
  EXPECT_EQ(t::describe_xml_error(e), "error de XML (something odd)");
}

// The code used here must be one without a Spanish wording; if it gains one, the test needs
// another code.
TEST(LibraryErrors, AnUnknownXmlErrorKeepsLibxmlsWordsInParentheses) {
  xmlError e{};
  e.code = XML_ERR_CONDSEC_INVALID_KEYWORD;
  char message[] = "Some rare complaint\n";
  e.message = message;
  EXPECT_EQ(t::describe_xml_error(e), "error de XML (Some rare complaint)");
}

}  // namespace
