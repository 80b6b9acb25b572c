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
#include "test_workbook.hpp"
#include "io/xml.hpp"
#include "io/zip.hpp"

namespace x = tolvane::converters::xlsx;
using tolvane::test::kNsMain;
using tolvane::test::TestWorkbook;

namespace {

// Reads the same workbook part twice, once per SheetParsing mode, and compares the results as
// plain strings. read_with drains a SheetReader into a Reading, which holds the rows, the failure
// if there was one, and whether the scanner kept the sheet to its end. The tests feed it a table
// of hand-written sheets, sheets large enough to be parsed on other threads, and randomly damaged
// variants. Shared strings get the same treatment through string_table_with. Most checks are
// therefore about agreement between the two modes, with few literal results.
struct Reading {
  std::vector<std::string> rows;  // "row:col=kind/text;..."
  // Empty when the sheet was read to its end; otherwise the message, prefixed by the kind of
  // exception so that an XML failure never equals a workbook failure.
  std::string error;
  // Set after the last row, so a sheet that fails leaves it false.
  bool scanned = false;
};

// Any exception other than the two caught here passes through and fails the test. Rows gathered
// before a failure stay in the result next to the error.
Reading read_with(const x::Workbook& book, x::SheetParsing mode, std::size_t sheet = 0) {
  Reading l;
  try {
    x::SheetReader r = book.open_sheet(sheet, mode);
    while (r.next_row()) {
      // The row index counts from zero, so the row with r="1" is written as "0:".
      std::string row = std::to_string(r.row()) + ":";
      // The index of the value's alternative goes in with its text, so a number 1 and a text "1"
      // compare as different.
      for (const x::Cell& c : r.cells())
        row += x::column_name(c.column) + "=" + std::to_string(c.value.index()) + "/" +
               x::valor(c.value) + ";";
      l.rows.push_back(row);
    }
    // Asked only once the rows have run out, because the reader can still hand the sheet over to
    // libxml2 near its end.
    l.scanned = r.scanned();
  } catch (const tolvane::io::XmlError& e) {
    l.error = std::string("XML: ") + e.what();
  } catch (const x::WorkbookError& e) {
    l.error = std::string("libro: ") + e.what();
  }
  return l;
}

// Wraps the rows in what the two parsers need around them: a declaration ended by CR LF, the main
// namespace as the default one, and a single sheetData. The rows go in as they are, so a case can
// put broken markup in them.
std::string sheet_part(const std::string& rows) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"") +
         kNsMain + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// Which parser should finish the sheet. It is checked just for sheets that read without error.
enum Expected { kScans, kYieldsToLibxml2 };

// The name serves to tell the cases apart in the output of a failed check.
struct Case {
  const char* name;
  std::string part;  // the whole worksheet part
  Expected expected;
};

// Cases that need their own root, declaration or prefix spell out the whole part; the others go
// through sheet_part.
std::vector<Case> tricky_sheets() {
  const std::string ns = kNsMain;
  // Some cases turn on fine points of XML. The CDATA section ends at the first ]]>, so its text
  // keeps two brackets and an unresolved &amp;. In running text CR LF and a lone CR both become a
  // line feed, while &#13; stays a carriage return. A closing tag must repeat the opening name
  // letter by letter, so z:x does not close y:x even though both prefixes stand for the same
  // namespace.
  return {
      // What writers write, in its variations: the scanner reads it all.
      {"prefijos", "<x:worksheet xmlns:x=\"" + ns + "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" "
                   "t=\"inlineStr\"><x:is><x:t>hola</x:t></x:is></x:c><x:c r=\"B1\"><x:v>2</x:v>"
                   "</x:c></x:row></x:sheetData></x:worksheet>", kScans},
      {"otro espacio de nombres", sheet_part("<row r=\"1\"><c r=\"A1\" xmlns=\"urn:otro\"><v>1</v></c>"
                                             "<c r=\"B1\"><v>2</v></c><o:c xmlns:o=\"urn:o\" r=\"C1\">"
                                             "<o:v>3</o:v></o:c></row>"), kScans},
      {"sin espacio de nombres", "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData>"
                                 "</worksheet>", kScans},
      {"nombres estrictos", "<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\">"
                            "<sheetData><row r=\"2\"><c r=\"B2\"><v>7</v></c></row></sheetData>"
                            "</worksheet>", kScans},
      {"entidades", sheet_part("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a &lt;&gt;&amp;&quot;&apos; "
                               "&#233;&#xE9;&#x1F600;</v></c><c r=\"B1\" t=\"s&#116;r\"><v>x</v></c>"
                               "</row>"), kScans},
      {"CDATA", sheet_part("<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[<b>&amp;]]]]></v></c></row>"),
       kScans},
      {"celdas y filas sin contenido", sheet_part("<row r=\"1\"><c r=\"A1\"/><c r=\"B1\" s=\"1\"/>"
                                                  "<c r=\"C1\"><v>3</v></c></row><row r=\"2\"/>"
                                                  "<row r=\"3\" spans=\"1:2\"><c/><c><v>4</v></c></row>"),
       kScans},
      {"espacios y saltos", sheet_part("<row r=\"1\">\n  <c r=\"A1\" t=\"inlineStr\">\n <is><t "
                                       "xml:space=\"preserve\">  dos  espacios </t></is></c>\r\n"
                                       "<c r=\"B1\"><v> 7 </v></c><c r=\"C1\" t=\"str\"><v>a\r\nb\rc&#13;"
                                       "d</v></c><c r=\"D1\" t=\"inlineStr\"><is><t> </t></is></c>"
                                       "<c r=\"E1\" t=\"str\"><v>\t</v></c></row>"), kScans},
      {"atributos a su manera", sheet_part("<row\tr = '1' ><c r = 'A1' t = \"str\" ><v>x</v ></c >"
                                           "<c\nr=\"B1\"\ns=\"0\"/></row>"), kScans},
      {"comentarios", "<!-- antes --><worksheet xmlns=\"" + ns + "\"><!-- a - b --><sheetData>"
                      "<row r=\"1\"><!-- otro --><c r=\"A1\"><v>1<!-- en medio -->2</v></c></row>"
                      "</sheetData></worksheet><!-- después -->\n", kScans},
      {"texto rico y fonética", sheet_part("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/>"
                                           "</rPr><t>a</t></r><rPh sb=\"0\" eb=\"1\"><t>fonética</t></rPh>"
                                           "<r><t>b_x000D_c</t></r></is></c></row>"), kScans},
      {"fórmulas", sheet_part("<row r=\"1\"><c r=\"A1\"><f>SUM(B1:B2)</f><v>3</v></c><c r=\"B1\" "
                              "t=\"str\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1&amp;\"x\"</f><v>3x</v>"
                              "</c><c r=\"C1\"><f>1/0</f></c></row>"), kScans},
      {"declaración y BOM", "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='no' ?>"
                            "<worksheet xmlns=\"" + ns + "\"><sheetData><row><c t=\"str\"><v>ñandú"
                            "</v></c></row></sheetData></worksheet>", kScans},
      {"atributos con prefijo", sheet_part("<row r=\"1\" x14ac:dyDescent=\"0.25\" xmlns:x14ac=\"urn:x\">"
                                           "<c r=\"A1\" x14ac:r=\"Z9\"><v>1</v></c></row>"), kScans},
      {"tipos y estilos", sheet_part("<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"e\">"
                                     "<v>#N/A</v></c><c r=\"C1\" t=\"d\"><v>2024-01-05T14:30:00</v></c>"
                                     "<c r=\"D1\" t=\"n\"><v>-0012</v></c><c r=\"E1\"><v>1e400</v></c>"
                                     "<c r=\"F1\" t=\"raro\"><v>z</v></c></row>"), kScans},
      // Beyond what the scanner vouches for: libxml2 reads it from the start.
      // (A DTD that declares entities is refused outright, by either path.)
      {"DTD", "<!DOCTYPE worksheet><worksheet xmlns=\"" + ns + "\">"
              "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>x</v></c></row></sheetData>"
              "</worksheet>", kYieldsToLibxml2},
      {"instrucción a mitad", sheet_part("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><?pi x?>"
                                         "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"), kYieldsToLibxml2},
      {"CDATA con retorno de carro", sheet_part("<row><c t=\"str\"><v><![CDATA[a\r]]></v></c></row>"),
       kYieldsToLibxml2},
      {"otra codificación", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet xmlns=\"" + ns +
                                "\"><sheetData><row><c t=\"str\"><v>\xE9</v></c></row></sheetData>"
                                "</worksheet>", kYieldsToLibxml2},
      {"nombre no ASCII", sheet_part("<row r=\"1\"><ñ:x xmlns:ñ=\"urn:a\"/><c r=\"A1\"><v>1</v></c></row>"),
       kYieldsToLibxml2},
      // Damage: the same failure, with the same message.
      {"etiqueta cruzada", sheet_part("<row r=\"1\"><c r=\"A1\"><v>1</v></row>"), kYieldsToLibxml2},
      {"cierre que alarga el nombre", sheet_part("<row r=\"1\"><c r=\"A1\"><v>1</vv></c></row>"),
       kYieldsToLibxml2},
      {"cierre que lo acorta", sheet_part("<row r=\"1\"><cc xmlns=\"urn:y\"><v>1</v></c></cc></row>"),
       kYieldsToLibxml2},
      {"cierre con otro prefijo", sheet_part("<row r=\"1\" xmlns:y=\"urn:y\" xmlns:z=\"urn:y\"><y:x>1"
                                      "</z:x></row>"), kYieldsToLibxml2},
      {"parte cortada", sheet_part("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>").substr(0, 120),
       kYieldsToLibxml2},
      {"entidad desconocida", sheet_part("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&nbsp;</v></c></row>"),
       kYieldsToLibxml2},
      {"referencia a carácter prohibido", sheet_part("<row><c t=\"str\"><v>&#0;</v></c></row>"),
       kYieldsToLibxml2},
      {"ampersand suelto", sheet_part("<row><c t=\"str\"><v>a & b</v></c></row>"), kYieldsToLibxml2},
      {"< en un atributo", sheet_part("<row r=\"1<\"><c><v>1</v></c></row>"), kYieldsToLibxml2},
      {"atributo repetido", sheet_part("<row><c r=\"A1\" r=\"B1\"><v>1</v></c></row>"), kYieldsToLibxml2},
      {"atributos pegados", sheet_part("<row><c r=\"A1\"t=\"n\"><v>1</v></c></row>"), kYieldsToLibxml2},
      {"prefijo sin declarar", sheet_part("<row><y:c><v>1</v></y:c></row>"), kYieldsToLibxml2},
      {"carácter de control", sheet_part("<row><c t=\"str\"><v>a\x01</v></c></row>"), kYieldsToLibxml2},
      {"UTF-8 roto", sheet_part("<row><c t=\"str\"><v>a\xC3\x28</v></c></row>"), kYieldsToLibxml2},
      {"]]> en el texto", sheet_part("<row><c t=\"str\"><v>a]]>b</v></c></row>"), kYieldsToLibxml2},
      {"-- en un comentario", sheet_part("<row><!-- a -- b --><c><v>1</v></c></row>"), kYieldsToLibxml2},
      {"texto tras la raíz", sheet_part("<row><c><v>1</v></c></row>") + "x", kYieldsToLibxml2},
      {"dos raíces", sheet_part("") + "<worksheet/>", kYieldsToLibxml2},
      {"parte vacía", "", kYieldsToLibxml2},
      {"solo espacios", " \n", kYieldsToLibxml2},
      {"referencia de celda rota", sheet_part("<row r=\"1\"><c r=\"A1&#9;\"><v>1</v></c></row>"),
       kScans},
  };
}

class SheetScanner : public tolvane::test::TempFolderTest {};

TEST_F(SheetScanner, GivesWhatLibxml2GivesOnTrickySheets) {
  for (const Case& c : tricky_sheets()) {
    SCOPED_TRACE(c.name);
    TestWorkbook book;
    // Declares the sheet in the workbook; the XML made for it is then replaced by the part of the
    // case.
    book.sheet("Hoja", "");
    book.replacements["xl/worksheets/sheet1.xml"] = c.part;
    // An empty part goes in as one space, so this case too gives the parsers white space without a
    // root element.
    if (c.part.empty()) book.replacements["xl/worksheets/sheet1.xml"] = " ";
    // Both modes open the sheet from one Workbook, so the part they read is the same.
    x::Workbook wb(write_workbook(book));
    const Reading fast = read_with(wb, x::SheetParsing::kScanner);
    const Reading slow = read_with(wb, x::SheetParsing::kLibxml2);
    // Compared for good sheets as well: there both must be empty, which also shows that neither
    // mode fails alone.
    EXPECT_EQ(fast.error, slow.error);
    // After a failure there is no full set of rows to compare, and scanned says nothing, so the
    // expected parser of a damaged sheet is not checked.
    if (fast.error.empty()) {
      EXPECT_EQ(fast.rows, slow.rows);
      EXPECT_EQ(fast.scanned, c.expected == kScans);
    }
  }
}

TEST_F(SheetScanner, LargeSheetsReadAcrossChunksAndFallBackLate) {
  // Several megabytes, so that tokens straddle the chunks inflated on the
  // second thread; then the same sheet with something the scanner leaves
  // to libxml2 near its end, after many rows have been handed out.
  std::string rows;
  for (int r = 1; r <= 40000; ++r) {
    const std::string n = std::to_string(r);
    // The four cells cover different paths: a shared string, a number, an inline text with an
    // entity, and a cell with a style but no value. Odd rows point at string 1, "dos", and even
    // ones at string 0, "uno".
    rows += "<row r=\"" + n + "\" spans=\"1:4\"><c r=\"A" + n + "\" t=\"s\"><v>" +
            std::to_string(r % 2) + "</v></c><c r=\"B" + n + "\"><v>" + n + ".25</v></c>" +
            "<c r=\"C" + n + "\" t=\"inlineStr\"><is><t>fila &amp; " + n + "</t></is></c>" +
            "<c r=\"D" + n + "\" s=\"1\"/></row>";
  }
  for (const bool yields : {false, true}) {
    SCOPED_TRACE(yields ? "cede" : "escanea");
    TestWorkbook book;
    book.shared_strings = {"<t>uno</t>", "<t>dos</t>"};
    // The processing instruction is what makes the scanner give up. The row after it has no
    // number, so it must be placed by counting on from row 40000.
    book.sheet("Grande", rows + (yields ? "<?pi x?><row><c><v>1</v></c></row>" : ""));
    x::Workbook wb(write_workbook(book));
    const Reading fast = read_with(wb, x::SheetParsing::kScanner);
    const Reading slow = read_with(wb, x::SheetParsing::kLibxml2);
    // Stops here on a failure, since comparing some 40,000 rows after one would only add noise.
    ASSERT_EQ(fast.error, "");
    // The extra row makes 40,001. A change of parser that repeated rows already handed out, or
    // skipped some, would miss this count.
    EXPECT_EQ(fast.rows.size(), yields ? 40001u : 40000u);
    EXPECT_EQ(fast.rows, slow.rows);
    EXPECT_EQ(fast.scanned, !yields);
  }
}

TEST_F(SheetScanner, AgreesWithLibxml2OnRandomlyDamagedSheets) {
  // A sheet with a bit of everything, damaged at random a few bytes at a
  // time with the characters that matter to XML: whatever libxml2 makes of
  // each variant, rows or failure, the scanner must make the same.
  const std::string base = sheet_part(
      "<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"inlineStr\"><is><r><t xml:space=\"preserve\">"
      "a &amp; b</t></r><rPh><t>x</t></rPh></is></c><c r=\"B1\" s=\"1\"><f>1+1</f><v>2</v></c>"
      "<c r=\"C1\" t=\"str\"><v><![CDATA[<c>]]>&#233;ñ</v></c></row><!-- nota --><row r=\"2\">"
      "<x:c xmlns:x=\"" + std::string(kNsMain) + "\" r='B2' t=\"b\"><x:v>1</x:v></x:c></row>");
  // "\xC3" and "\xA9" are the two halves of é in UTF-8, so either one alone usually breaks the
  // encoding; "\x01" is a character that XML 1.0 forbids.
  const char* snippets[] = {"<", ">", "/", "&", ";", "\"", "'", "=", " ", "\r", "\n", "]]>", "<!--",
                            "-->", "&lt;", "&#", "x", ":", "\xC3", "\xA9", "\x01", "<![CDATA[", "?"};
  // A fixed seed gives the same variants on each run with the same standard library. The
  // distributions may draw differently in another library, so the variants can differ between
  // platforms.
  std::mt19937 rng(1612);
  TestWorkbook book;
  constexpr int kVariants = 1000;
  // All variants become sheets of a single workbook, which is written and opened once instead of a
  // thousand times.
  for (int i = 0; i < kVariants; ++i) {
    std::string part = base;
    // One to three edits, each applied to the result of the one before; the count is drawn once,
    // when the loop starts.
    for (int n = std::uniform_int_distribution<int>(1, 3)(rng); n > 0; --n) {
      // The upper bound needs a part that is not empty. Three edits remove nine bytes at most, far
      // fewer than the base has.
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, part.size() - 1)(rng);
      const char* snippet = snippets[std::uniform_int_distribution<std::size_t>(0, std::size(snippets) - 1)(rng)];
      switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0: part.insert(at, snippet); break;
        // Removes one to three bytes depending on the place: at 7 it is 1 + 7 % 3 = 2. Near the
        // end erase stops at the last byte.
        case 1: part.erase(at, 1 + at % 3); break;
        // Swaps a single byte for the whole snippet, which may be longer.
        default: part.replace(at, 1, snippet); break;
      }
    }
    // Sheets count from 0 here but their parts from 1, so variant i lives in sheet i + 1; the loop
    // that reads them back uses the same shift.
    book.sheet("V" + std::to_string(i), "");
    book.replacements["xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"] = part;
  }
  x::Workbook wb(write_workbook(book));
  int scanned_count = 0;
  for (std::size_t i = 0; i < kVariants; ++i) {
    // Prints the XML of the variant when a check fails, which is enough to reproduce it without
    // the generator.
    SCOPED_TRACE(book.replacements["xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"]);
    const Reading fast = read_with(wb, x::SheetParsing::kScanner, i);
    const Reading slow = read_with(wb, x::SheetParsing::kLibxml2, i);
    // A failure fails the whole conversion: the rows given before it,
    // which depend on where each parser's chunks end, count for nothing.
    ASSERT_EQ(fast.error, slow.error);
    // The first disagreement ends the test, so its variant is the one shown.
    if (slow.error.empty()) {
      ASSERT_EQ(fast.rows, slow.rows);
    }
    // Adds 0 or 1. Failed sheets leave scanned false, so this counts variants that were read
    // without error and without libxml2; more than 100 of the 1000 must be.
    scanned_count += fast.scanned;
  }
  // Many variants are still good XML, and the scanner keeps those.
  EXPECT_GT(scanned_count, kVariants / 10);
}

// Rows 1 to n, each with its number in column A: over a megabyte from
// about 25,000 rows on, so parsed on a thread of its own.
std::string numbered_rows(int n) {
  std::string rows;
  for (int r = 1; r <= n; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
            std::to_string(r) + "</v></c></row>";
  return rows;
}

TEST_F(SheetScanner, AReaderLeftEarlyStopsItsThreadsAndTheNextReadsAgain) {
  // Well past the size at which parsing moves to its own thread, so that work is still pending
  // when the reader is dropped.
  const std::string rows = numbered_rows(60000);
  TestWorkbook book;
  book.sheet("Larga", rows);
  x::Workbook wb(write_workbook(book));
  // Each reader is destroyed at the end of its turn with nearly the whole sheet unread. Its
  // threads must stop then, or the test would hang or disturb the next reader on the same
  // workbook.
  for (int attempt = 0; attempt < 3; ++attempt) {
    x::SheetReader r = wb.open_sheet(0);
    ASSERT_TRUE(r.next_row());
    EXPECT_EQ(r.row(), 0u);
  }
  // After three abandoned readers a full read must still start from the first row and find all
  // 60,000.
  EXPECT_EQ(read_with(wb, x::SheetParsing::kScanner).rows.size(), 60000u);
}

TEST_F(SheetScanner, ASheetDamagedLateFailsLikeLibxml2) {
  // Broken markup, and a cell typed on the parsing thread that names a
  // shared string the table lacks: the failure reaches the caller, after
  // rows handed out before it.
  const std::string rows = numbered_rows(30000);
  // In the first, </c> comes while v is still open, so the XML itself is broken. In the second the
  // XML is good, but index 7 points past a table whose one string has index 0.
  for (const std::string& damage :
       {std::string("<row><c><v>1</c></row>"), std::string("<row><c t=\"s\"><v>7</v></c></row>")}) {
    SCOPED_TRACE(damage);
    TestWorkbook book;
    book.shared_strings = {"<t>único</t>"};
    // The damage comes after 30,000 good rows, so the failure arises long after reading has begun.
    book.sheet("Rota", rows + damage);
    x::Workbook wb(write_workbook(book));
    const Reading fast = read_with(wb, x::SheetParsing::kScanner);
    const Reading slow = read_with(wb, x::SheetParsing::kLibxml2);
    // Without this, two reads that both missed the damage would agree on an empty error and pass.
    EXPECT_NE(fast.error, "");
    EXPECT_EQ(fast.error, slow.error);
    // Rows must have come out before the failure. How many is left open, because that depends on
    // where the chunks end.
    EXPECT_GT(fast.rows.size(), 0u);
  }
}

// The shared-string table: every string, or the same failure.
std::string string_table_with(const std::filesystem::path& path, x::SheetParsing mode) {
  // Flattens the table, or its XML failure, into one string, so that a single comparison covers
  // both outcomes.
  try {
    tolvane::ooxml::Package package{tolvane::io::ZipArchive(path)};
    x::SharedStrings table(package, "xl/sharedStrings.xml", mode);
    // The size in front and a bar after each string keep empty strings visible: a table with one
    // empty string gives "1:|" and an empty table gives "0:".
    std::string out = std::to_string(table.size()) + ":";
    for (std::size_t i = 0; i < table.size(); ++i) out += std::string(*table.at(i)) + "|";
    return out;
  } catch (const tolvane::io::XmlError& e) {
    return std::string("XML: ") + e.what();
  }
}

TEST_F(SheetScanner, SharedStringsReadLikeLibxml2ReadsThem) {
  const std::string ns = kNsMain;
  // The first three are well formed and cover rich text with phonetics, empty items, prefixes with
  // a foreign t element, CDATA, and items nested in another element. The fourth has a DTD, and the
  // last two fail, through a crossed closing tag and an undeclared entity.
  const std::string cases[] = {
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
  for (const std::string& sst : cases) {
    SCOPED_TRACE(sst);
    TestWorkbook book;
    book.sheet("Hoja", "");
    // Replaces the whole table part, so the XML reaches both modes exactly as written in the case.
    book.replacements["xl/sharedStrings.xml"] = sst;
    const auto path = write_workbook(book);
    // Both modes read the same file, and the results must match whether they are strings or an
    // error message.
    EXPECT_EQ(string_table_with(path, x::SheetParsing::kScanner), string_table_with(path, x::SheetParsing::kLibxml2));
  }
}

}  // namespace
