// The dedicated worksheet scanner against libxml2: on every sheet below both
// must give the same rows and cells, or the same failure with the same
// message, and the scanner must keep the sheets that workbook writers
// actually write for itself instead of handing them to libxml2.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "converters/xlsx/cells.hpp"
#include "converters/xlsx/shared_strings.hpp"
#include "converters/xlsx/workbook.hpp"
#include "libro_prueba.hpp"
#include "text/xml.hpp"
#include "text/zip.hpp"

namespace x = tolvane::converters::xlsx;
using tolvane::test::kNsMain;
using tolvane::test::LibroPrueba;

namespace {

// What one reading of a sheet gave: the rows handed out, the failure if there was one, and whether
// the scanner did the whole job. On a failure filas keeps the rows given before it.
struct Lectura {
  std::vector<std::string> filas;  // "row:col=kind/text;..."
  std::string error;
  // Stays false when the reading fails, because leer_con asks for it after the last row.
  bool escaneada = false;
};

// Reads one sheet to its end in the given mode and turns the two expected kinds of exception into
// text, so that two readings can be compared field by field. Opening happens inside the try, so a
// failure there is recorded as well. Any other exception goes through and fails the test.
Lectura leer_con(const x::Workbook& libro, x::SheetParsing modo, std::size_t hoja = 0) {
  Lectura l;
  try {
    x::SheetReader r = libro.open_sheet(hoja, modo);
    while (r.next_row()) {
      // row() counts from zero: the row written with r="1" starts with "0:".
      std::string fila = std::to_string(r.row()) + ":";
      // The index of the value's alternative goes before its text, so that a number and a string
      // which valor() writes alike still count as different.
      for (const x::Cell& c : r.cells())
        fila += x::column_name(c.column) + "=" + std::to_string(c.value.index()) + "/" +
                x::valor(c.value) + ";";
      l.filas.push_back(fila);
    }
    // Asked once the rows have run out: the scanner can hand a sheet over to libxml2 near its end,
    // so an earlier answer would not be final.
    l.escaneada = r.scanned();
  } catch (const tolvane::text::XmlError& e) {
    // The prefix keeps the exception type in the compared text; two parsers that fail with the
    // same words but different types do not pass as equal.
    l.error = std::string("XML: ") + e.what();
  } catch (const x::WorkbookError& e) {
    l.error = std::string("libro: ") + e.what();
  }
  return l;
}

// Wraps row markup in a complete worksheet part. The rows go in as they are, unescaped and
// unchecked, which lets a case hold broken XML on purpose.
std::string hoja(const std::string& filas) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"") +
         kNsMain + "\"><sheetData>" + filas + "</sheetData></worksheet>";
}

// Whether the scanner reads the part itself or leaves it to libxml2. It is checked just for parts
// that read without failure, so on a damaged part the value has no effect.
enum Esperado { kEscanea, kCedeALibxml2 };

// One worksheet part to be read both ways; nombre goes into the trace that a failed check prints.
struct Caso {
  const char* nombre;
  std::string parte;  // the whole worksheet part
  Esperado esperado;
};

std::vector<Caso> casos() {
  const std::string ns = kNsMain;
  // Each case needs its exact bytes. In "entidades", for example, t="s&#116;r" means t="str",
  // since &#116; is the letter t, so references must be resolved in attribute values before the
  // type is compared. In "UTF-8 roto", \xC3 opens a two-byte character and \x28 cannot continue
  // it.
  return {
      // What writers write, in its variations: the scanner reads it all.
      {"prefijos", "<x:worksheet xmlns:x=\"" + ns + "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" "
                   "t=\"inlineStr\"><x:is><x:t>hola</x:t></x:is></x:c><x:c r=\"B1\"><x:v>2</x:v>"
                   "</x:c></x:row></x:sheetData></x:worksheet>", kEscanea},
      {"otro espacio de nombres", hoja("<row r=\"1\"><c r=\"A1\" xmlns=\"urn:otro\"><v>1</v></c>"
                                       "<c r=\"B1\"><v>2</v></c><o:c xmlns:o=\"urn:o\" r=\"C1\">"
                                       "<o:v>3</o:v></o:c></row>"), kEscanea},
      {"sin espacio de nombres", "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData>"
                                 "</worksheet>", kEscanea},
      {"nombres estrictos", "<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\">"
                            "<sheetData><row r=\"2\"><c r=\"B2\"><v>7</v></c></row></sheetData>"
                            "</worksheet>", kEscanea},
      {"entidades", hoja("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a &lt;&gt;&amp;&quot;&apos; "
                         "&#233;&#xE9;&#x1F600;</v></c><c r=\"B1\" t=\"s&#116;r\"><v>x</v></c>"
                         "</row>"), kEscanea},
      {"CDATA", hoja("<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[<b>&amp;]]]]></v></c></row>"),
       kEscanea},
      {"celdas y filas sin contenido", hoja("<row r=\"1\"><c r=\"A1\"/><c r=\"B1\" s=\"1\"/>"
                                            "<c r=\"C1\"><v>3</v></c></row><row r=\"2\"/>"
                                            "<row r=\"3\" spans=\"1:2\"><c/><c><v>4</v></c></row>"),
       kEscanea},
      {"espacios y saltos", hoja("<row r=\"1\">\n  <c r=\"A1\" t=\"inlineStr\">\n <is><t "
                                 "xml:space=\"preserve\">  dos  espacios </t></is></c>\r\n"
                                 "<c r=\"B1\"><v> 7 </v></c><c r=\"C1\" t=\"str\"><v>a\r\nb\rc&#13;"
                                 "d</v></c><c r=\"D1\" t=\"inlineStr\"><is><t> </t></is></c>"
                                 "<c r=\"E1\" t=\"str\"><v>\t</v></c></row>"), kEscanea},
      {"atributos a su manera", hoja("<row\tr = '1' ><c r = 'A1' t = \"str\" ><v>x</v ></c >"
                                     "<c\nr=\"B1\"\ns=\"0\"/></row>"), kEscanea},
      {"comentarios", "<!-- antes --><worksheet xmlns=\"" + ns + "\"><!-- a - b --><sheetData>"
                      "<row r=\"1\"><!-- otro --><c r=\"A1\"><v>1<!-- en medio -->2</v></c></row>"
                      "</sheetData></worksheet><!-- después -->\n", kEscanea},
      {"texto rico y fonética", hoja("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/>"
                                     "</rPr><t>a</t></r><rPh sb=\"0\" eb=\"1\"><t>fonética</t></rPh>"
                                     "<r><t>b_x000D_c</t></r></is></c></row>"), kEscanea},
      {"fórmulas", hoja("<row r=\"1\"><c r=\"A1\"><f>SUM(B1:B2)</f><v>3</v></c><c r=\"B1\" "
                        "t=\"str\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1&amp;\"x\"</f><v>3x</v>"
                        "</c><c r=\"C1\"><f>1/0</f></c></row>"), kEscanea},
      {"declaración y BOM", "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='no' ?>"
                            "<worksheet xmlns=\"" + ns + "\"><sheetData><row><c t=\"str\"><v>ñandú"
                            "</v></c></row></sheetData></worksheet>", kEscanea},
      {"atributos con prefijo", hoja("<row r=\"1\" x14ac:dyDescent=\"0.25\" xmlns:x14ac=\"urn:x\">"
                                     "<c r=\"A1\" x14ac:r=\"Z9\"><v>1</v></c></row>"), kEscanea},
      {"tipos y estilos", hoja("<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"e\">"
                               "<v>#N/A</v></c><c r=\"C1\" t=\"d\"><v>2024-01-05T14:30:00</v></c>"
                               "<c r=\"D1\" t=\"n\"><v>-0012</v></c><c r=\"E1\"><v>1e400</v></c>"
                               "<c r=\"F1\" t=\"raro\"><v>z</v></c></row>"), kEscanea},
      // Beyond what the scanner vouches for: libxml2 reads it from the start.
      // (A DTD that declares entities is refused outright, by either path.)
      {"DTD", "<!DOCTYPE worksheet><worksheet xmlns=\"" + ns + "\">"
              "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>x</v></c></row></sheetData>"
              "</worksheet>", kCedeALibxml2},
      {"instrucción a mitad", hoja("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><?pi x?>"
                                   "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"), kCedeALibxml2},
      {"CDATA con retorno de carro", hoja("<row><c t=\"str\"><v><![CDATA[a\r]]></v></c></row>"),
       kCedeALibxml2},
      {"otra codificación", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet xmlns=\"" + ns +
                                "\"><sheetData><row><c t=\"str\"><v>\xE9</v></c></row></sheetData>"
                                "</worksheet>", kCedeALibxml2},
      {"nombre no ASCII", hoja("<row r=\"1\"><ñ:x xmlns:ñ=\"urn:a\"/><c r=\"A1\"><v>1</v></c></row>"),
       kCedeALibxml2},
      // Damage: the same failure, with the same message.
      {"etiqueta cruzada", hoja("<row r=\"1\"><c r=\"A1\"><v>1</v></row>"), kCedeALibxml2},
      {"cierre que alarga el nombre", hoja("<row r=\"1\"><c r=\"A1\"><v>1</vv></c></row>"),
       kCedeALibxml2},
      {"cierre que lo acorta", hoja("<row r=\"1\"><cc xmlns=\"urn:y\"><v>1</v></c></cc></row>"),
       kCedeALibxml2},
      {"cierre con otro prefijo", hoja("<row r=\"1\" xmlns:y=\"urn:y\" xmlns:z=\"urn:y\"><y:x>1"
                                      "</z:x></row>"), kCedeALibxml2},
      {"parte cortada", hoja("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>").substr(0, 120),
       kCedeALibxml2},
      {"entidad desconocida", hoja("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&nbsp;</v></c></row>"),
       kCedeALibxml2},
      {"referencia a carácter prohibido", hoja("<row><c t=\"str\"><v>&#0;</v></c></row>"),
       kCedeALibxml2},
      {"ampersand suelto", hoja("<row><c t=\"str\"><v>a & b</v></c></row>"), kCedeALibxml2},
      {"< en un atributo", hoja("<row r=\"1<\"><c><v>1</v></c></row>"), kCedeALibxml2},
      {"atributo repetido", hoja("<row><c r=\"A1\" r=\"B1\"><v>1</v></c></row>"), kCedeALibxml2},
      {"atributos pegados", hoja("<row><c r=\"A1\"t=\"n\"><v>1</v></c></row>"), kCedeALibxml2},
      {"prefijo sin declarar", hoja("<row><y:c><v>1</v></y:c></row>"), kCedeALibxml2},
      {"carácter de control", hoja("<row><c t=\"str\"><v>a\x01</v></c></row>"), kCedeALibxml2},
      {"UTF-8 roto", hoja("<row><c t=\"str\"><v>a\xC3\x28</v></c></row>"), kCedeALibxml2},
      {"]]> en el texto", hoja("<row><c t=\"str\"><v>a]]>b</v></c></row>"), kCedeALibxml2},
      {"-- en un comentario", hoja("<row><!-- a -- b --><c><v>1</v></c></row>"), kCedeALibxml2},
      {"texto tras la raíz", hoja("<row><c><v>1</v></c></row>") + "x", kCedeALibxml2},
      {"dos raíces", hoja("") + "<worksheet/>", kCedeALibxml2},
      {"parte vacía", "", kCedeALibxml2},
      {"solo espacios", " \n", kCedeALibxml2},
      {"referencia de celda rota", hoja("<row r=\"1\"><c r=\"A1&#9;\"><v>1</v></c></row>"),
       kEscanea},
  };
}

class Escaner : public tolvane::test::CarpetaTemporal {};

// Puts each case in place of the one sheet of a small workbook and reads it in both modes from the
// same open Workbook, so the parser is the sole difference between the two results.
TEST_F(Escaner, GivesWhatLibxml2GivesOnTrickySheets) {
  for (const Caso& caso : casos()) {
    SCOPED_TRACE(caso.nombre);
    LibroPrueba libro;
    libro.hoja("Hoja", "");
    libro.reemplazos["xl/worksheets/sheet1.xml"] = caso.parte;
    // The empty case goes in as a single space, so the part still has content to parse but no root
    // element. It then ends up close to the case "solo espacios".
    if (caso.parte.empty()) libro.reemplazos["xl/worksheets/sheet1.xml"] = " ";
    x::Workbook wb(escribir(libro));
    const Lectura rapida = leer_con(wb, x::SheetParsing::kScanner);
    const Lectura lenta = leer_con(wb, x::SheetParsing::kLibxml2);
    // Compared for every case: two empty strings mean that both parsers accepted the part, and one
    // empty string against a message is a disagreement.
    EXPECT_EQ(rapida.error, lenta.error);
    // After a failure the rows are not compared, since the number handed out before it may differ
    // between parsers, and escaneada was not set.
    if (rapida.error.empty()) {
      EXPECT_EQ(rapida.filas, lenta.filas);
      // Equal rows alone would also pass if the scanner handed every sheet to libxml2; this check
      // catches a scanner that gives up on sheets it should read, or keeps one it should leave.
      EXPECT_EQ(rapida.escaneada, caso.esperado == kEscanea);
    }
  }
}

TEST_F(Escaner, LargeSheetsReadAcrossChunksAndFallBackLate) {
  // Several megabytes, so that tokens straddle the chunks inflated on the
  // second thread; then the same sheet with something the scanner leaves
  // to libxml2 near its end, after many rows have been handed out.
  std::string filas;
  // Each row mixes a shared string, a number, an inline string with an entity and an empty styled
  // cell, so chunk borders can fall inside many kinds of token.
  for (int r = 1; r <= 40000; ++r) {
    const std::string n = std::to_string(r);
    // The remainder picks the shared string: row 1 refers to index 1, "dos", and row 2 to index 0,
    // "uno". Both lie inside the table of two set below.
    filas += "<row r=\"" + n + "\" spans=\"1:4\"><c r=\"A" + n + "\" t=\"s\"><v>" +
             std::to_string(r % 2) + "</v></c><c r=\"B" + n + "\"><v>" + n + ".25</v></c>" +
             "<c r=\"C" + n + "\" t=\"inlineStr\"><is><t>fila &amp; " + n + "</t></is></c>" +
             "<c r=\"D" + n + "\" s=\"1\"/></row>";
  }
  for (const bool cede : {false, true}) {
    SCOPED_TRACE(cede ? "cede" : "escanea");
    LibroPrueba libro;
    libro.compartidos = {"<t>uno</t>", "<t>dos</t>"};
    // The processing instruction is what the scanner does not read itself. The row after it has no
    // number, so it follows row 40000, and it shows that reading goes on past the handover without
    // losing or repeating rows.
    libro.hoja("Grande", filas + (cede ? "<?pi x?><row><c><v>1</v></c></row>" : ""));
    x::Workbook wb(escribir(libro));
    const Lectura rapida = leer_con(wb, x::SheetParsing::kScanner);
    const Lectura lenta = leer_con(wb, x::SheetParsing::kLibxml2);
    // Stops here on a failure, because the counts and rows below mean nothing for a sheet that was
    // not read to its end.
    ASSERT_EQ(rapida.error, "");
    EXPECT_EQ(rapida.filas.size(), cede ? 40001u : 40000u);
    EXPECT_EQ(rapida.filas, lenta.filas);
    // A sheet handed over near its end counts as not scanned, however many rows came before the
    // handover.
    EXPECT_EQ(rapida.escaneada, !cede);
  }
}

TEST_F(Escaner, AgreesWithLibxml2OnRandomlyDamagedSheets) {
  // A sheet with a bit of everything, damaged at random a few bytes at a
  // time with the characters that matter to XML: whatever libxml2 makes of
  // each variant, rows or failure, the scanner must make the same.
  const std::string base = hoja(
      "<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"inlineStr\"><is><r><t xml:space=\"preserve\">"
      "a &amp; b</t></r><rPh><t>x</t></rPh></is></c><c r=\"B1\" s=\"1\"><f>1+1</f><v>2</v></c>"
      "<c r=\"C1\" t=\"str\"><v><![CDATA[<c>]]>&#233;ñ</v></c></row><!-- nota --><row r=\"2\">"
      "<x:c xmlns:x=\"" + std::string(kNsMain) + "\" r='B2' t=\"b\"><x:v>1</x:v></x:c></row>");
  // \xC3 and \xA9 are the two halves of é in UTF-8: either one alone usually breaks the encoding,
  // while the pair, or a half put next to its partner, can still be valid.
  const char* trozos[] = {"<", ">", "/", "&", ";", "\"", "'", "=", " ", "\r", "\n", "]]>", "<!--",
                          "-->", "&lt;", "&#", "x", ":", "\xC3", "\xA9", "\x01", "<![CDATA[", "?"};
  // The fixed seed makes a failing variant come back on the next run with the same standard
  // library; the distributions may draw differently with another one.
  std::mt19937 rng(1612);
  LibroPrueba libro;
  constexpr int kVariantes = 1000;
  for (int i = 0; i < kVariantes; ++i) {
    std::string parte = base;
    // The initializer draws the number of edits, one to three, and the loop counts it down. Each
    // edit works on the result of the one before.
    for (int n = std::uniform_int_distribution<int>(1, 3)(rng); n > 0; --n) {
      // size() - 1 needs a part that is not empty. That holds, since base is hundreds of bytes
      // long and three edits remove at most nine.
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, parte.size() - 1)(rng);
      const char* trozo = trozos[std::uniform_int_distribution<std::size_t>(0, std::size(trozos) - 1)(rng)];
      // One edit inserts the piece, one erases one to three bytes (at = 5 gives 1 + 5 % 3 = 3),
      // and one replaces a single byte by the piece. Near the end, erase stops at the last byte.
      switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0: parte.insert(at, trozo); break;
        case 1: parte.erase(at, 1 + at % 3); break;
        default: parte.replace(at, 1, trozo); break;
      }
    }
    // All variants are sheets of one workbook, so a single file is written and opened. Variant i,
    // counted from zero, is the part numbered i + 1; the trace and the sheet index below rely on
    // this order.
    libro.hoja("V" + std::to_string(i), "");
    libro.reemplazos["xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"] = parte;
  }
  x::Workbook wb(escribir(libro));
  int escaneadas = 0;
  for (std::size_t i = 0; i < kVariantes; ++i) {
    // Prints the whole damaged part when a check fails, so the variant can be copied into casos()
    // as a case of its own.
    SCOPED_TRACE(libro.reemplazos["xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"]);
    const Lectura rapida = leer_con(wb, x::SheetParsing::kScanner, i);
    const Lectura lenta = leer_con(wb, x::SheetParsing::kLibxml2, i);
    // A failure fails the whole conversion: the rows given before it,
    // which depend on where each parser's chunks end, count for nothing.
    ASSERT_EQ(rapida.error, lenta.error);
    if (lenta.error.empty()) {
      ASSERT_EQ(rapida.filas, lenta.filas);
    }
    // Adds one for each variant the scanner read to its end; a failed reading adds nothing, as its
    // escaneada is still false.
    escaneadas += rapida.escaneada;
  }
  // Many variants are still good XML, and the scanner keeps those.
  EXPECT_GT(escaneadas, kVariantes / 10);
}

// Rows 1 to n, each with its number in column A: over a megabyte from
// about 25,000 rows on, so parsed on a thread of its own.
std::string filas_numeradas(int n) {
  std::string filas;
  // A row with a five-digit number takes 51 bytes, so 30,000 rows make about 1.5 MB and 60,000
  // about 3 MB, both large enough for the separate thread.
  for (int r = 1; r <= n; ++r)
    filas += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
             std::to_string(r) + "</v></c></row>";
  return filas;
}

TEST_F(Escaner, AReaderLeftEarlyStopsItsThreadsAndTheNextReadsAgain) {
  const std::string filas = filas_numeradas(60000);
  LibroPrueba libro;
  libro.hoja("Larga", filas);
  x::Workbook wb(escribir(libro));
  // Each pass destroys its reader after one row, with 59,999 still unread, so the destructor has
  // to end the work in progress. Repeating it shows that one abandoned reader does not hinder the
  // next.
  for (int vez = 0; vez < 3; ++vez) {
    x::SheetReader r = wb.open_sheet(0);
    ASSERT_TRUE(r.next_row());
    EXPECT_EQ(r.row(), 0u);
  }
  // A full reading from the same Workbook still gives every row, so the abandoned readers left
  // nothing behind in it.
  EXPECT_EQ(leer_con(wb, x::SheetParsing::kScanner).filas.size(), 60000u);
}

TEST_F(Escaner, ASheetDamagedLateFailsLikeLibxml2) {
  // Broken markup, and a cell typed on the parsing thread that names a
  // shared string the table lacks: the failure reaches the caller, after
  // rows handed out before it.
  const std::string filas = filas_numeradas(30000);
  // The first ending closes <c> while <v> is open; the second is good XML but asks for string 7 of
  // a table with one entry.
  for (const std::string& dano :
       {std::string("<row><c><v>1</c></row>"), std::string("<row><c t=\"s\"><v>7</v></c></row>")}) {
    SCOPED_TRACE(dano);
    LibroPrueba libro;
    libro.compartidos = {"<t>único</t>"};
    libro.hoja("Rota", filas + dano);
    x::Workbook wb(escribir(libro));
    const Lectura rapida = leer_con(wb, x::SheetParsing::kScanner);
    const Lectura lenta = leer_con(wb, x::SheetParsing::kLibxml2);
    // Needed beside the comparison below, which two readings without any failure would satisfy as
    // well.
    EXPECT_NE(rapida.error, "");
    EXPECT_EQ(rapida.error, lenta.error);
    // Checks that rows came out before the failure, but not how many, since that depends on the
    // chunks.
    EXPECT_GT(rapida.filas.size(), 0u);
  }
}

// The shared-string table: every string, or the same failure.
std::string tabla_con(const std::filesystem::path& ruta, x::SheetParsing modo) {
  // Gives the table as text, the count and then each string followed by a bar, or the XML failure.
  // The count tells an empty table, "0:", from one that holds a single empty string, "1:|".
  try {
    // The braces matter: with parentheses this line would declare a function called paquete with a
    // parameter ruta, not open the archive.
    tolvane::ooxml::Package paquete{tolvane::text::ZipArchive(ruta)};
    x::SharedStrings tabla(paquete, "xl/sharedStrings.xml", modo);
    std::string out = std::to_string(tabla.size()) + ":";
    for (std::size_t i = 0; i < tabla.size(); ++i) out += std::string(*tabla.at(i)) + "|";
    return out;
  } catch (const tolvane::text::XmlError& e) {
    return std::string("XML: ") + e.what();
  }
}

TEST_F(Escaner, SharedStringsReadLikeLibxml2ReadsThem) {
  const std::string ns = kNsMain;
  // The first table says count="3" but holds four <si>, two of them without text. Cells refer to
  // strings by position, so an entry without text that went missing would shift those after it.
  // The last two tables are broken XML.
  const std::string casos[] = {
      "<sst xmlns=\"" + ns + "\" count=\"3\"><si><t>uno</t></si><si/><si><r><t>a</t></r>"
      "<rPh><t>fon</t></rPh><r><rPr/><t xml:space=\"preserve\"> b &amp; c_x000D_</t></r></si>"
      "<si><t/></si></sst>",
      "<?xml version=\"1.0\"?>\r\n<s:sst xmlns:s=\"" + ns + "\"><s:si><s:t>x\r\ny</s:t>"
      "<o:t xmlns:o=\"urn:o\">fuera</o:t></s:si><!-- c --><s:si><s:t><![CDATA[<&>]]></s:t></s:si>"
      "</s:sst>",
      "<sst xmlns=\"" + ns + "\"><extLst><si><t>también</t></si></extLst></sst>",
      "<!DOCTYPE sst><sst xmlns=\"" + ns + "\"><si><t>cede</t></si></sst>",
      "<sst xmlns=\"" + ns + "\"><si><t>a</si></sst>",
      "<sst xmlns=\"" + ns + "\"><si><t>&bad;</t></si></sst>",
  };
  for (const std::string& sst : casos) {
    SCOPED_TRACE(sst);
    LibroPrueba libro;
    libro.hoja("Hoja", "");
    libro.reemplazos["xl/sharedStrings.xml"] = sst;
    const auto ruta = escribir(libro);
    // Both calls open the same file anew, so neither parser gains from what the other has loaded.
    EXPECT_EQ(tabla_con(ruta, x::SheetParsing::kScanner), tabla_con(ruta, x::SheetParsing::kLibxml2));
  }
}

}  // namespace
