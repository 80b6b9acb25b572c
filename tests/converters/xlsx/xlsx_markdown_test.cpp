// Workbooks to Markdown: one heading and one literal table per worksheet.
#include "converters/xlsx/xlsx_markdown.hpp"

#include <gtest/gtest.h>

#include <string>

#include "converters/xlsx/workbook.hpp"
#include "test_workbook.hpp"
#include "io/zip.hpp"

namespace tc = tolvane::converters;
using tolvane::test::TestWorkbook;

namespace {

// Builds small workbooks in memory, writes them out, converts them and compares the Markdown text
// and the list of warnings with what is expected. The two string helpers make worksheet XML, a
// TestWorkbook gathers it under sheet names, and convert() carries the finished workbook through
// write_workbook and xlsx_to_markdown. Texts go into the XML unescaped, so a bare < or & in one
// would break the sheet. The test on library-written workbooks skips these steps and reads stored
// fixtures.
std::string inline_text(const char* text, const std::string& ref) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text +
         "</t></is></c>";
}

// A row of inline texts from column A on.
std::string row(int r, std::initializer_list<const char*> cells, char from = 'A') {
  // An empty string writes no cell but still uses up its column: row(5, {"a", "", "b"}, 'C') gives
  // C5 and E5 and leaves D5 out of the XML. The column is a single char, so a row must end by Z.
  std::string out = "<row r=\"" + std::to_string(r) + "\">";
  char col = from;
  for (const char* c : cells) {
    if (*c) out += inline_text(c, std::string(1, col) + std::to_string(r));
    ++col;
  }
  return out + "</row>";
}

class XlsxToMarkdown : public tolvane::test::TempFolderTest {
 protected:
  // Failures come out as exceptions, so a test that expects one wraps this call.
  tolvane::postprocess::ConversionResult convert(const TestWorkbook& book) {
    return tc::xlsx_to_markdown(write_workbook(book));
  }
};

TEST_F(XlsxToMarkdown, CellsAreWrittenAsStoredInALiteralTable) {
  TestWorkbook book;
  // The empty strings leave C2, B5 and C5 out of the XML, while A3 is stored and holds blanks;
  // both kinds end up as the same empty table cell.
  book.sheet("Datos", row(1, {"Parámetro", "Valor", "Nota"}) + row(2, {"max_retry", "N/A", ""}) +
                          row(3, {"   ", "a|b", "C:\\x"}) +
                          "<row r=\"4\"><c r=\"A4\" t=\"b\"><v>1</v></c><c r=\"B4\"><v>3.0</v></c>"
                          "<c r=\"C4\"><v>0.1</v></c></row>" +
                          row(5, {"uno\n\ndos", "", ""}));
  auto r = convert(book);
  // The pipe and the backslash each gain a backslash, the stored 3.0 loses its decimal, the
  // boolean 1 becomes a word, and the two line breaks in A5 collapse into one <br>. The text ends
  // without a newline.
  EXPECT_EQ(r.text,
            "## Datos\n\n"
            "| Parámetro | Valor | Nota |\n"
            "| --- | --- | --- |\n"
            "| max_retry | N/A |   |\n"
            "|   | a\\|b | C:\\\\x |\n"
            "| VERDADERO | 3 | 0.1 |\n"
            "| uno <br> dos |   |   |");
  EXPECT_TRUE(r.avisos.empty());
}

TEST_F(XlsxToMarkdown, TheEmptyBorderGoesAndInnerGapsStay) {
  TestWorkbook book;
  // Data from C5, a blank row and a blank column inside, a styled empty cell
  // far to the right and below.
  book.sheet("Borde", row(5, {"a", "", "b"}, 'C') + row(7, {"c"}, 'C') +
                          "<row r=\"9\"><c r=\"Z9\" s=\"1\"/><c r=\"Y9\" t=\"inlineStr\"><is><t> "
                          "</t></is></c></row>");
  // Rows 1 to 4 go, but the empty columns A and B stay, so the table is five columns wide, A to E.
  // Neither Z9, which has only a style, nor the blank in Y9 widens or lengthens it.
  EXPECT_EQ(convert(book).text,
            "## Borde\n\n"
            "|   |   | a |   | b |\n"
            "| --- | --- | --- | --- | --- |\n"
            "|   |   |   |   |   |\n"
            "|   |   | c |   |   |");
}

TEST_F(XlsxToMarkdown, OneColumnGivesLinesAndColumnBGivesATable) {
  TestWorkbook book;
  // Without a table the blank row 3 leaves no empty line, yet the pipe is still escaped.
  book.sheet("Lista", row(2, {"uno"}) + row(4, {"dos"}) + row(5, {"x|y"}));
  // Data in B alone keeps the empty column A, which makes two columns and therefore a table.
  book.sheet("B", row(1, {"solo B"}, 'B') + row(2, {"otra"}, 'B'));
  // A sheet with a single row gives a header and its rule, with no body.
  book.sheet("Última", row(30, {"a", "b"}));
  EXPECT_EQ(convert(book).text,
            "## Lista\n\nuno\ndos\nx\\|y\n\n"
            "## B\n\n|   | solo B |\n| --- | --- |\n|   | otra |\n\n"
            "## Última\n\n| a | b |\n| --- | --- |");
}

TEST_F(XlsxToMarkdown, EmptySheetsGetAWarningAndKeepTheirPlace) {
  TestWorkbook book;
  book.sheet("Vacía", "<row r=\"1\"><c r=\"A1\" s=\"2\"/></row>");
  book.sheet("Datos", row(1, {"a", "b"}));
  // Stored cells that hold nothing but white space count as empty too.
  book.sheet("Blanca", row(3, {"  ", "\n"}));
  auto r = convert(book);
  EXPECT_EQ(r.text,
            "## Vacía\n\n<!-- ADVERTENCIA: hoja vacía -->\n\n"
            "## Datos\n\n| a | b |\n| --- | --- |\n\n"
            "## Blanca\n\n<!-- ADVERTENCIA: hoja vacía -->");
  // Warnings follow the order of the sheets, and the full sheet between the two adds none.
  EXPECT_EQ(r.avisos, (tolvane::postprocess::Warnings{"la hoja «Vacía» está vacía",
                                                      "la hoja «Blanca» está vacía"}));
}

TEST_F(XlsxToMarkdown, AWorkbookWithoutWorksheetsGivesNoText) {
  TestWorkbook book;
  // A chart sheet is no worksheet: it gets no heading, and the workbook counts as having no
  // sheets.
  book.sheet("Gráfico", "").sheets.back().type = "chartsheet";
  auto r = convert(book);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.avisos, (tolvane::postprocess::Warnings{"el libro no tiene ninguna hoja"}));
}

TEST_F(XlsxToMarkdown, SizeWarningAbove20000RowsWithThousandsSeparators) {
  // Two columns per row, so that the sheet becomes a table; column A repeats the row number, which
  // lets the end of the text be checked.
  auto sheet_rows = [](int rows) {
    std::string s;
    for (int i = 1; i <= rows; ++i)
      s += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"><v>" +
           std::to_string(i) + "</v></c><c r=\"B" + std::to_string(i) + "\"><v>1</v></c></row>";
    return s;
  };
  TestWorkbook book;
  // Exactly 20,000 rows is still within the limit; the first warning comes at 20,001.
  book.sheet("Justa", sheet_rows(20000));
  book.sheet("Grande", sheet_rows(20001));
  // Blank rows inside count.
  book.sheet("Hueca",
             row(1, {"a", "b"}) + "<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>");
  auto r = convert(book);
  EXPECT_EQ(r.avisos, (tolvane::postprocess::Warnings{
                          "la hoja «Grande» tiene 20,001 filas; el .md será muy grande",
                          "la hoja «Hueca» tiene 1,048,576 filas; el .md será muy grande"}));
  // The warning cuts nothing off: the last row is there, right before the next heading.
  EXPECT_NE(r.text.find("| 20001 | 1 |\n\n## Hueca"), std::string::npos);
}

TEST_F(XlsxToMarkdown, RowsOutOfOrderArePutInPlace) {
  TestWorkbook book;
  // Row 3 comes twice and the two are merged: the second has no A3, so "c" stays, while its B3
  // replaces "3" with "tres". The absent row 2 becomes a blank one.
  book.sheet("Desorden", row(3, {"c", "3"}) + row(1, {"a", "1"}) + row(3, {"", "tres"}));
  EXPECT_EQ(convert(book).text,
            "## Desorden\n\n| a | 1 |\n| --- | --- |\n|   |   |\n| c | tres |");
}

// The grid keeps each cell's length in front of its text; lengths on
// either side of one, two and three bytes of it, in rows given in order and
// out of it, come back whole.
TEST_F(XlsxToMarkdown, LongCellsComeBackWhole) {
  // 128 is 2^7 and 16384 is 2^14, the first values to need a second and a third byte at seven bits
  // a byte. A different letter for each length shows up any mix-up between cells.
  const std::string l127(127, 'a'), l128(128, 'b'), l300(300, 'c'), l16384(16384, 'd'),
      l20000(20000, 'e');
  TestWorkbook book;
  book.sheet("Largas", row(2, {l128.c_str(), "x", l16384.c_str()}) +
                           row(1, {l127.c_str(), l300.c_str(), "y"}) +
                           row(3, {"", l20000.c_str(), "z"}));
  EXPECT_EQ(convert(book).text, "## Largas\n\n| " + l127 + " | " + l300 + " | y |\n" +
                                        "| --- | --- | --- |\n| " + l128 + " | x | " + l16384 +
                                        " |\n|   | " + l20000 + " | z |");
}

TEST_F(XlsxToMarkdown, ATableTooLargeToHoldIsRefusedNotBuilt) {
  TestWorkbook book;
  // Two cells at opposite corners describe a table of 2^34 cells.
  book.sheet("Esquinas", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                         "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>");
  // The message must name the sheet, so the exception is caught by hand instead of with
  // EXPECT_THROW.
  try {
    convert(book);
    FAIL();
  } catch (const tolvane::converters::xlsx::WorkbookError& e) {
    EXPECT_NE(std::string(e.what()).find("«Esquinas» es demasiado grande"), std::string::npos);
  }
}

TEST_F(XlsxToMarkdown, WideSheetOfOneRow) {
  std::string cells = "<row r=\"1\">";
  // The cells carry no reference, so their columns follow from their order; 16384 of them reach
  // XFD, the last column. One digit each keeps the size easy to work out.
  for (int c = 0; c < 16384; ++c) cells += "<c><v>" + std::to_string(c % 10) + "</v></c>";
  TestWorkbook book;
  book.sheet("Ancha", cells + "</row>");
  auto r = convert(book);
  // The heading and its blank line take 10 characters, the header row 4 per cell plus the closing
  // pipe, and the rule 6 per cell plus a newline and its closing pipe: 163,853 in all.
  EXPECT_EQ(r.text.size(), 10 + (4 * 16384 + 1) + (2 + 6 * 16384));
  EXPECT_EQ(r.text.substr(0, 23), "## Ancha\n\n| 0 | 1 | 2 |");
}

// Workbooks written by a real library (openpyxl 3.0.9): inline strings,
// styled dates of both systems, a time, a duration, a formula saved
// without its value, a hidden sheet, a chart sheet and an empty sheet.
TEST(RealWorkbooks, WorkbooksWrittenByALibrary) {
  const std::string dir = std::string(TOLVANE_TEST_DATA) + "/converters/xlsx/fixtures/";
  auto r = tc::xlsx_to_markdown(dir + "openpyxl.xlsx");
  // The hidden sheet is converted like the others and the chart sheet leaves no trace. 10^15 is
  // written out in full but 10^16 with an exponent, and the duration runs past 24 hours instead of
  // wrapping.
  EXPECT_EQ(r.text,
            "## Datos técnicos\n\n"
            "| Parámetro | Valor | Unidad | Fecha | Activo |\n"
            "| --- | --- | --- | --- | --- |\n"
            "| max_retry_count | 3 |   | 2024-01-05 14:30 | VERDADERO |\n"
            "| timeout_ms | 0.1 | ms | 2024-01-05 | FALSO |\n"
            "| N/A | N/A |   | 07:05:00 |   |\n"
            "| ruta | C:\\\\datos\\|x | línea 1 <br> línea 2 | 1900-01-01 | 1e+16 |\n"
            "|   |   |   |   |   |\n"
            "| 1.234567890123457e+17 | 0 | 1e-05 | 1000000000000000 |   |\n"
            "| 26:03:04 |   |   |   |   |\n\n"
            "## Oculta\n\n"
            "|   |   | dato en C5 |\n"
            "| --- | --- | --- |\n\n"
            "## Vacía\n\n"
            "<!-- ADVERTENCIA: hoja vacía -->");
  EXPECT_EQ(r.avisos, (tolvane::postprocess::Warnings{"la hoja «Vacía» está vacía"}));

  // Day 0 of this system is 1904-01-01, so 1904-01-02 is serial 1, which the 1900 system would
  // show as 1900-01-01.
  auto r1904 = tc::xlsx_to_markdown(dir + "openpyxl_1904.xlsx");
  EXPECT_EQ(r1904.text,
            "## 1904\n\n| fecha | 2021-01-02 03:04:05 |\n| --- | --- |\n| día | 1904-01-02 |");
}

TEST_F(XlsxToMarkdown, DamagedWorkbooksFail) {
  TestWorkbook book;
  book.sheet("Datos", row(1, {"a", "b"}));
  // The replacement stands in for the generated sheet, and its markup ends with elements still
  // open.
  book.replacements["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row>";
  EXPECT_ANY_THROW(convert(book));
  EXPECT_THROW(tc::xlsx_to_markdown(dir_ / "falta.xlsx"), tolvane::io::ZipError);
}

}  // namespace
