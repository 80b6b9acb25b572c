// The streaming workbook reader: sheets, relationships, cell types, damage.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "converters/xlsx/cells.hpp"
#include "converters/xlsx/shared_strings.hpp"
#include "converters/xlsx/workbook.hpp"
#include "test_workbook.hpp"
#include "io/xml.hpp"
#include "io/zip.hpp"

namespace x = tolvane::converters::xlsx;
using tolvane::test::TestWorkbook;

namespace {

// Each row as "row:col=text;col=text", values written with valor().
std::vector<std::string> read_rows(const x::Workbook& book, std::size_t sheet = 0) {
  std::vector<std::string> out;
  // Uses the default parsing mode. Failures are not caught here, so the tests can check their type
  // and message.
  x::SheetReader r = book.open_sheet(sheet);
  // The tests below expect next_row() to pass over rows without any stored value, so such rows
  // leave no entry in the result.
  while (r.next_row()) {
    std::string row = std::to_string(r.row()) + ":";
    for (const x::Cell& c : r.cells())
      row += x::column_name(c.column) + "=" + x::valor(c.value) + ";";
    out.push_back(row);
  }
  return out;
}

std::vector<std::string> titles(const x::Workbook& book) {
  std::vector<std::string> out;
  for (const auto& s : book.sheets()) out.push_back(s.title);
  return out;
}

class WorkbookReader : public tolvane::test::TempFolderTest {};

// References are turned into zero-based column and row. XFD is 24·676 + 6·26 + 4 = 16384, hence
// column 16383, the last one; "ab12" shows that lower case counts too: 26 + 2 − 1 = 27.
TEST(CellReferences, ColumnsAndRowsWithinExcelLimits) {
  std::uint32_t c = 0, r = 0;
  EXPECT_TRUE(x::parse_cell_reference("A1", c, r));
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(r, 0u);
  EXPECT_TRUE(x::parse_cell_reference("XFD1048576", c, r));
  EXPECT_EQ(c, 16383u);
  EXPECT_EQ(r, 1048575u);
  EXPECT_TRUE(x::parse_cell_reference("ab12", c, r));
  EXPECT_EQ(c, 27u);
  // One step past each limit, row zero, parts missing or in the wrong order, and numbers too long:
  // 99999999999 does not fit in 32 bits, so it must not wrap round to a valid row.
  for (const char* bad : {"XFE1", "A1048577", "A0", "1A", "", "A", "A1B", "AAAAA1", "A99999999999"})
    EXPECT_FALSE(x::parse_cell_reference(bad, c, r)) << bad;
  EXPECT_EQ(x::column_name(0), "A");
  EXPECT_EQ(x::column_name(25), "Z");
  // Column letters have no zero digit: after Z (25) comes AA (26), not BA.
  EXPECT_EQ(x::column_name(26), "AA");
  EXPECT_EQ(x::column_name(16383), "XFD");
}

TEST(Escapes, UnderscoreHexEscapesAreDecoded) {
  // "_x005F_" is an escaped underscore, and its result is not read again: "_x005F_x000D_" gives
  // the text "_x000D_", not a carriage return. D83D and DE00 join into the single character
  // U+1F600, while a lone half becomes U+FFFD. Anything that is not four hex digits between "_x"
  // and "_" stays as written.
  const std::pair<const char*, const char*> cases[] = {
      {"a_x000D_b", "a\rb"},
      {"_x005F_x000D_", "_x000D_"},
      {"nombre_de_campo", "nombre_de_campo"},
      {"_x00e9_", "\xc3\xa9"},
      {"_xD83D__xDE00_", "\xf0\x9f\x98\x80"},
      {"_xD83D_", "\xef\xbf\xbd"},
      {"_x12G4_", "_x12G4_"},
      {"_x", "_x"},
  };
  for (const auto& [input, expected] : cases) {
    // A fresh string for each case, because append_unescaped adds to what is already there.
    std::string out;
    x::append_unescaped(out, input);
    EXPECT_EQ(out, expected) << input;
  }
  // The lenient reading keeps surrogate escapes as written and decodes the
  // rest alike.
  const std::pair<const char*, const char*> kept_surrogates[] = {
      {"_xD83D__xDE00_", "_xD83D__xDE00_"},
      {"a_xDC00_b_x00e9_", "a_xDC00_b\xc3\xa9"},
      {"_x005F_x000D_", "_x000D_"},
  };
  for (const auto& [input, expected] : kept_surrogates) {
    std::string out;
    x::append_unescaped(out, input, x::Surrogates::kKeepEscaped);
    EXPECT_EQ(out, expected) << input;
  }
}

TEST_F(WorkbookReader, SheetsInWorkbookOrderWhateverTheirVisibilityAndNoChartSheets) {
  TestWorkbook book;
  book.sheet("Visible", "");
  // sheet() returns the workbook, so sheets.back() is the sheet just added.
  book.sheet("Oculta", "").sheets.back().attributes = "state=\"hidden\"";
  book.sheet("Gráfico", "").sheets.back().type = "chartsheet";
  book.sheet("Muy oculta", "").sheets.back().attributes = "state=\"veryHidden\"";
  // The part itself is written as an ordinary worksheet, so the relationship type is what must
  // keep this sheet out of the list.
  book.sheet("Diálogo", "").sheets.back().type = "dialogsheet";
  book.sheet("  Con espacios &amp; signos  ", "");  // the title is XML here
  x::Workbook wb(write_workbook(book));
  // Hidden and very hidden sheets stay, in workbook order. The spaces around the last title are
  // kept and its &amp; is decoded.
  EXPECT_EQ(titles(wb), (std::vector<std::string>{"Visible", "Oculta", "Muy oculta",
                                                  "  Con espacios & signos  "}));
}

TEST_F(WorkbookReader, RelationshipTargetsMayBeAbsoluteOrClimbFolders) {
  TestWorkbook book;
  book.sheet("Uno", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>uno</t></is></c></row>");
  book.sheet("Dos", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>dos</t></is></c></row>");
  book.sheet("Tres", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>tres</t></is></c></row>");
  auto parts = book.parts();
  std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + std::string(tolvane::test::kRelTypePrefix) +
      "worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" + tolvane::test::kRelTypePrefix +
      "worksheet\" Target=\"./worksheets/../worksheets/sheet2.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"" + tolvane::test::kRelTypePrefix +
      "worksheet\" Target=\"/xl/worksheets/SHEET3.XML\"/>"
      "</Relationships>";
  // Only the relationships change; the sheet parts keep their usual names. An absolute target
  // starts from the package root, a relative one from xl/, where
  // "./worksheets/../worksheets/sheet2.xml" comes down to xl/worksheets/sheet2.xml. The third
  // target differs from its part in letter case and must still find it.
  book.replacements["xl/_rels/workbook.xml.rels"] = rels;
  x::Workbook wb(write_workbook(book));
  EXPECT_EQ(read_rows(wb, 0), (std::vector<std::string>{"0:A=uno;"}));
  EXPECT_EQ(read_rows(wb, 1), (std::vector<std::string>{"0:A=dos;"}));
  EXPECT_EQ(read_rows(wb, 2), (std::vector<std::string>{"0:A=tres;"}));
}

TEST_F(WorkbookReader, StrictNamespacesReadLikeTransitionalOnes) {
  TestWorkbook book;
  book.sheet("S", "");
  // The strict addresses replace the usual ones in the workbook and sheet parts, also for the
  // prefix of r:id, so a reader that compared against the usual namespace alone would find no
  // sheets or cells.
  const std::string main = "http://purl.oclc.org/ooxml/spreadsheetml/main";
  const std::string rel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  book.replacements["xl/workbook.xml"] = "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                         "\"><workbookPr date1904=\"true\"/><sheets><sheet "
                                         "name=\"Estricta\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                         "</workbook>";
  book.replacements["xl/worksheets/sheet1.xml"] =
      "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"2\"><c r=\"B2\"><v>7</v></c></row>"
      "</sheetData></worksheet>";
  x::Workbook wb(write_workbook(book));
  EXPECT_EQ(titles(wb), (std::vector<std::string>{"Estricta"}));
  // Here the flag is written "true"; the date test further down writes it as "1".
  EXPECT_TRUE(wb.date1904());
  EXPECT_EQ(read_rows(wb), (std::vector<std::string>{"1:B=7;"}));
}

TEST_F(WorkbookReader, EveryStoredCellType) {
  TestWorkbook book;
  // Strings 0 to 3 in the order the cells refer to them. The second joins its two runs into "rico
  // ", with the final space, and leaves out the phonetic text; the last is empty but keeps its
  // place.
  book.shared_strings = {
      "<t>simple</t>",
      "<r><rPr><b/></rPr><t>ri</t></r><r><t xml:space=\"preserve\">co </t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>フリガナ</t></rPh><phoneticPr fontId=\"1\"/>",
      "<t>línea_x000D_\nfin</t>",
      "<t/>",
  };
  book.sheet("T",
             "<row r=\"1\">"
             "<c r=\"A1\" t=\"s\"><v>0</v></c>"
             "<c r=\"B1\" t=\"s\"><v>1</v></c>"
             "<c r=\"C1\" t=\"s\"><v>2</v></c>"
             "<c r=\"D1\" t=\"inlineStr\"><is><r><t>in</t></r><rPh><t>x</t></rPh><r><t>line</t></r>"
             "</is></c>"
             "<c r=\"E1\" t=\"str\"><f>A1&amp;\"x\"</f><v>simplex</v></c>"
             "<c r=\"F1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
             "<c r=\"G1\" t=\"e\"><v>#N/A</v></c>"
             "<c r=\"H1\" t=\"b\"><v>1</v></c>"
             "<c r=\"I1\" t=\"b\"><v>0</v></c>"
             "<c r=\"J1\" t=\"d\"><v>2024-01-05T14:30:00Z</v></c>"
             "<c r=\"K1\" t=\"d\"><v>2024-01-05</v></c>"
             "<c r=\"L1\"><f>SUM(X1:X2)</f></c>"
             "<c r=\"M1\" s=\"0\"/>"
             "<c r=\"N1\" t=\"s\"><v>3</v></c>"
             "</row>"
             "<row r=\"2\">"
             "<c r=\"A2\"><v>42</v></c>"
             "<c r=\"B2\"><v>-007</v></c>"
             "<c r=\"C2\"><v>3.0</v></c>"
             "<c r=\"D2\"><v>0.1</v></c>"
             "<c r=\"E2\"><v>1E-5</v></c>"
             "<c r=\"F2\"><v>123456789012345678901234567890</v></c>"
             "<c r=\"G2\"><v>1e999</v></c>"
             "<c r=\"H2\"><v>no es número</v></c>"
             "<c r=\"I2\" t=\"n\"><v></v></c>"
             "<c r=\"J2\"><v>+5</v></c>"
             "</row>");
  x::Workbook wb(write_workbook(book));
  // L1 has a formula without a result, M1 just a style and I2 an empty value: all three are
  // absent. N1 refers to an empty string and does appear, as "N=;". Text in a numeric cell, as in
  // H2, is kept as text instead of failing.
  EXPECT_EQ(read_rows(wb), (std::vector<std::string>{
                          "0:A=simple;B=rico ;C=línea\r\nfin;D=inline;E=simplex;F=#DIV/0!;G=#N/A;"
                          "H=VERDADERO;I=FALSO;J=2024-01-05 14:30;K=2024-01-05;N=;",
                          "1:A=42;B=-7;C=3;D=0.1;E=1e-05;F=123456789012345678901234567890;G=inf;"
                          "H=no es número;J=5;"}));
}

TEST_F(WorkbookReader, CellsWithoutReferencesTakeTheNextColumnAndGapsStayAbsent) {
  TestWorkbook book;
  // A cell without a reference takes the column after the previous cell, so the one after E1 lands
  // in F. The third row has no number and comes after row 4, hence index 4 in the result. Rows 9
  // and 10 hold no values and give nothing.
  book.sheet("G",
             "<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c></row>"
             "<row r=\"4\"><c r=\"C4\"><v>c</v></c><c r=\"A4\"><v>a</v></c>"
             "<c r=\"C4\"><v>C</v></c></row>"
             "<row><c><v>x</v></c></row>"
             "<row r=\"9\"/><row r=\"10\"><c r=\"B10\" s=\"3\"/></row>");
  x::Workbook wb(write_workbook(book));
  // Out-of-order cells are placed by column; of two in one column the later
  // wins; a row without a number follows the previous one.
  EXPECT_EQ(read_rows(wb), (std::vector<std::string>{"0:A=1;B=2;E=5;F=6;", "3:A=a;C=C;", "4:A=x;"}));
}

TEST_F(WorkbookReader, NumbersUnderDateAndDurationFormatsBecomeDates) {
  TestWorkbook book;
  // A cell's s attribute is an index into cellXfs, counted from zero: s="2" is format 164, a date
  // with time. The entry in cellStyleXfs must not be counted, or every style would shift by one.
  // In format 166 the h is quoted text, so it does not make a time of the number.
  book.styles =
      std::string("<styleSheet xmlns=\"") + tolvane::test::kNsMain +
      "\"><numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"&quot;h&quot;0.00\"/></numFmts>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
      "<cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"21\"/></cellXfs></styleSheet>";
  // The same number under different styles: 45296 is a date with s="1", but stays a number with
  // s="0" and with s="99", which has no entry. In J1 it comes from a shared string, so the date
  // style leaves it as text.
  book.sheet("F",
             "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45296</v></c>"
             "<c r=\"B1\" s=\"2\"><v>45296.604166666664</v></c>"
             "<c r=\"C1\" s=\"3\"><v>1.5</v></c>"
             "<c r=\"D1\" s=\"4\"><v>1.5</v></c>"
             "<c r=\"E1\" s=\"5\"><v>0.29513888888888889</v></c>"
             "<c r=\"F1\" s=\"1\"><v>60</v></c>"
             "<c r=\"G1\" s=\"1\"><v>1e20</v></c>"
             "<c r=\"H1\" s=\"0\"><v>45296</v></c>"
             "<c r=\"I1\" s=\"99\"><v>45296</v></c>"
             "<c r=\"J1\" s=\"1\" t=\"s\"><v>0</v></c></row>");
  book.shared_strings = {"<t>45296</t>"};
  x::Workbook wb(write_workbook(book));
  // Under [h]:mm:ss, 1.5 days are 36 hours, and the fraction .604166… of a day is 14:30. Serial 60
  // is 29 February 1900, a day that Excel counts although it did not exist. 1e20 is too large for
  // a date and remains a number.
  EXPECT_EQ(read_rows(wb), (std::vector<std::string>{
                          "0:A=2024-01-05;B=2024-01-05 14:30;C=36:00:00;D=1.5;E=07:05:00;"
                          "F=1900-02-29;G=1e+20;H=45296;I=45296;J=45296;"}));

  book.workbook_pr = "date1904=\"1\"";
  // Written under another name because the first workbook is still open on its own file.
  x::Workbook wb1904(write_workbook(book, "1904.xlsx"));
  // The 1904 system starts 1462 days later, so 45296 moves from 2024-01-05 to 2028-01-06. The
  // first 14 characters hold just cell A1.
  EXPECT_EQ(read_rows(wb1904)[0].substr(0, 14), "0:A=2028-01-06");
}

TEST_F(WorkbookReader, AMillionEmptyRowsCostNothing) {
  std::string rows;
  for (int i = 1; i <= 200000; ++i) rows += "<row r=\"" + std::to_string(i) + "\"/>";
  // The last cell Excel allows. It leaves 848,575 rows between it and the last written one, and
  // the reader must neither give these nor the empty rows before them.
  rows += "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>";
  TestWorkbook book;
  book.sheet("Vacía", rows);
  x::Workbook wb(write_workbook(book));
  EXPECT_EQ(read_rows(wb), (std::vector<std::string>{"1048575:XFD=1;"}));
}

TEST_F(WorkbookReader, DamagedCellsAreClearFailures) {
  // Each entry pairs rows with a piece of the expected message. In the last two the bad position
  // is not written in the file: it follows from counting on, from XFD1 to XFE1 and from row
  // 1048576 to 1048577, and the message must name the computed reference.
  const std::pair<const char*, const char*> cases[] = {
      {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>", "remite al texto compartido «5»"},
      {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>", "texto compartido «-1»"},
      {"<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "fuera de los límites de Excel («XFE1»)"},
      {"<row r=\"1048577\"><c><v>1</v></c></row>", "(«1048577»)"},
      {"<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>", "(«XFE1»)"},
      {"<row r=\"1048576\"/><row><c><v>1</v></c></row>", "(«1048577»)"},
  };
  for (const auto& [rows, message] : cases) {
    TestWorkbook book;
    // A table of one string, so index 0 is valid and 5 and -1 are not.
    book.shared_strings = {"<t>único</t>"};
    book.sheet("Rota", rows);
    // Outside the try: opening such a workbook must succeed, and the failure comes when the rows
    // are read.
    x::Workbook wb(write_workbook(book));
    try {
      read_rows(wb);
      ADD_FAILURE() << "sin error: " << rows;
    } catch (const x::WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
      // The message must also name the sheet, so that the user knows where to look.
      EXPECT_NE(std::string(e.what()).find("«Rota»"), std::string::npos) << e.what();
    }
  }
}

TEST_F(WorkbookReader, DamagedPackagesAreClearFailures) {
  {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the workbook is opened.
    std::ofstream(dir_ / "texto.xlsx") << "esto no es un ZIP";
    EXPECT_THROW(x::Workbook(dir_ / "texto.xlsx"), tolvane::io::ZipError);
    EXPECT_THROW(x::Workbook(dir_ / "no-existe.xlsx"), tolvane::io::ZipError);
  }
  {
    // The explicit lengths matter, since the 504 bytes that follow the first 8 are zeros; together
    // they make 512. This file is no ZIP either, but it needs its own message, that it is
    // protected with a password, and not the general ZipError.
    std::ofstream(dir_ / "cifrado.xlsx", std::ios::binary)
        << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(504, '\0');
    try {
      x::Workbook wb(dir_ / "cifrado.xlsx");
      ADD_FAILURE();
    } catch (const x::WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find("protegido con contraseña"), std::string::npos);
    }
  }
  // Each block below copies this sound workbook and damages one part, so the failure can come from
  // that part alone.
  TestWorkbook base;
  base.sheet("Datos", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  {
    TestWorkbook no_workbook = base;
    // The empty text removes the part from the package.
    no_workbook.replacements["xl/workbook.xml"] = "";
    EXPECT_THROW(x::Workbook(write_workbook(no_workbook, "a.xlsx")), x::WorkbookError);
  }
  {
    TestWorkbook no_sheet = base;
    // The workbook still lists the sheet and its relationship, but the part is gone. This has to
    // show on opening, before any row is read, and the message must name the sheet.
    no_sheet.replacements["xl/worksheets/sheet1.xml"] = "";
    try {
      x::Workbook wb(write_workbook(no_sheet, "b.xlsx"));
      ADD_FAILURE();
    } catch (const x::WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find("«Datos»"), std::string::npos);
    }
  }
  {
    TestWorkbook no_relationship = base;
    // No relationships at all, so the r:id of the sheet leads nowhere.
    no_relationship.replacements["xl/_rels/workbook.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
    EXPECT_THROW(x::Workbook(write_workbook(no_relationship, "c.xlsx")), x::WorkbookError);
  }
  {
    TestWorkbook bad_workbook = base;
    bad_workbook.replacements["xl/workbook.xml"] = "<workbook><sheets>";
    EXPECT_THROW(x::Workbook(write_workbook(bad_workbook, "d.xlsx")), tolvane::io::XmlError);
  }
  {
    TestWorkbook bad_sheet = base;
    bad_sheet.replacements["xl/worksheets/sheet1.xml"] =
        std::string("<worksheet xmlns=\"") + tolvane::test::kNsMain +
        "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></row></sheetData></worksheet>";
    // Opening succeeds because sheet parts are not parsed then; the crossed tag shows when the
    // rows are read.
    x::Workbook wb(write_workbook(bad_sheet, "e.xlsx"));
    EXPECT_THROW(read_rows(wb), tolvane::io::XmlError);
  }
  {
    TestWorkbook empty_sheet = base;
    // A space and not an empty string, which would remove the part and test the case of the
    // missing sheet again.
    empty_sheet.replacements["xl/worksheets/sheet1.xml"] = " ";
    x::Workbook wb(write_workbook(empty_sheet, "g.xlsx"));
    EXPECT_THROW(read_rows(wb), tolvane::io::XmlError);
  }
  {
    TestWorkbook bad_shared_strings = base;
    bad_shared_strings.replacements["xl/sharedStrings.xml"] = "<sst><si><t>a</si></sst>";
    // Unlike a sheet, a broken shared-string table fails on opening, because the constructor
    // already reads it.
    EXPECT_THROW(x::Workbook(write_workbook(bad_shared_strings, "f.xlsx")), tolvane::io::XmlError);
  }
}

TEST_F(WorkbookReader, ASheetThatInflatesPastTheLimitFailsWithoutBeingHeld) {
  // 12 MiB of empty rows (a few KiB compressed) against a limit of 2 MiB:
  // the reader stops at the limit, having held none of it.
  std::string rows;
  // At six bytes for each <row/>, 12 MiB are 2,097,152 rows.
  rows.reserve(12u << 20);
  while (rows.size() < (12u << 20)) rows += "<row/>";
  TestWorkbook book;
  book.sheet("Bomba", rows);
  // The second argument is the limit on inflated bytes, here 2 MiB. The constructor must get
  // through under it; it is the reading of the sheet that fails.
  x::Workbook wb(write_workbook(book), 2u << 20);
  EXPECT_THROW(read_rows(wb), tolvane::text::TooLarge);
}

TEST_F(WorkbookReader, EntityBombsAreNeitherExpandedNorFatal) {
  // Each entity refers ten times to the one before it: 10^10 characters.
  std::string dtd;
  dtd = "<!DOCTYPE worksheet [<!ENTITY e0 \"xxxxxxxxxx\">";
  // e1 stands for 100 characters, e2 for 1000, and so on up to e9. The part itself stays small,
  // since each definition is just ten short references.
  for (int i = 1; i < 10; ++i) {
    std::string refs;
    for (int k = 0; k < 10; ++k) refs += "&e" + std::to_string(i - 1) + ";";
    dtd += "<!ENTITY e" + std::to_string(i) + " \"" + refs + "\">";
  }
  dtd += "]>";
  TestWorkbook book;
  book.sheet("Bomba", "");
  book.replacements["xl/worksheets/sheet1.xml"] =
      dtd + "<worksheet xmlns=\"" + tolvane::test::kNsMain +
      "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>&e9;</v></c></row></sheetData>"
      "</worksheet>";
  x::Workbook wb(write_workbook(book));
  try {
    // Two outcomes pass: a reading that leaves the entity unexpanded, or a refusal with either of
    // the two exceptions. What may not happen is a huge cell or a failure of another type.
    auto rows = read_rows(wb);
    // At most one row, as the sheet has one; there may be none if the cell ends up without a
    // value.
    ASSERT_LE(rows.size(), 1u);
    if (!rows.empty()) {
      EXPECT_LT(rows[0].size(), 1000u);
    }
  } catch (const tolvane::io::XmlError&) {
    // Refusing the part is as good as not expanding it.
  } catch (const tolvane::io::XmlEntitiesError&) {
  }
}

}  // namespace
