// The lenient reading of Excel workbooks, for those the spreadsheet
// converter refuses.
#include <gtest/gtest.h>

#include <string>

#include "../../support/zip_writer.hpp"
#include "../reading.hpp"

using tolvane::postprocess::Warnings;
using tolvane::testing::read_failure;
using tolvane::testing::read_path;
using tolvane::testing::ScratchDir;
using tolvane::testing::ZipWriter;

namespace {

// Assembles workbooks from hand-written SpreadsheetML parts, including broken and incomplete ones,
// and checks the Markdown tables and warnings they give. The small helpers wrap rows, sheet
// entries and relationships in their root elements, and ZipWriter packs the results under the
// usual part names. A sheet is reached from the workbook's entry through its relationship id to
// the worksheet part, whose cells then point by index into the shared strings and the styles. The
// constants below are built from this one during static initialisation, so it must stay defined
// above them.
const std::string kS = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
                       R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// The second argument goes ahead of the sheet list, where the schema places workbookPr.
std::string workbook(const std::string& sheets, const std::string& pr = "") {
  return "<workbook" + kS + ">" + pr + "<sheets>" + sheets + "</sheets></workbook>";
}
// The sheetId is 1 for each entry, even in a workbook of four sheets, so the relationship id is
// what tells the sheets apart.
std::string sheet_entry(const std::string& name, const std::string& rid) {
  return "<sheet name=\"" + name + "\" sheetId=\"1\" r:id=\"" + rid + "\"/>";
}
std::string rels(const std::string& inside) {
  return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         inside + "</Relationships>";
}
// The type is a dummy, so nothing in it can tell a worksheet from a chart sheet.
std::string rel(const std::string& id, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"t\" Target=\"" + target + "\"/>";
}
std::string worksheet(const std::string& rows) {
  return "<worksheet" + kS + "><sheetData>" + rows + "</sheetData></worksheet>";
}

// A cell's s attribute counts from zero into cellXfs: 1 is format 14, a built-in date, 2 is the
// custom date with time, 3 is format 20, a built-in time, and 4 is [Red]0.00. The d in [Red] must
// not make that last one a date, so 3.0 comes out as 3. A cell with s="9" points past the end and
// is read as a plain number.
const std::string kStyles =
    "<styleSheet" + kS +
    "><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd hh:mm\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"[Red]0.00\"/></numFmts>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"20\"/>"
    "<xf numFmtId=\"165\"/></cellXfs></styleSheet>";

// Data from B3 on: the rows above go, the empty column A stays; row 5 is
// missing from the file and comes out empty.
const std::string kValues = worksheet(
    "<row r=\"1\"><c r=\"A1\" s=\"1\"/></row>"
    "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>0</v></c><c r=\"C3\" t=\"s\"><v>1</v></c>"
    "<c r=\"D3\" t=\"inlineStr\"><is><t>en_línea</t></is></c></row>"
    "<row r=\"4\"><c r=\"B4\" s=\"1\"><v>45296</v></c><c r=\"C4\" s=\"2\"><v>45296.604166666664</v></c>"
    "<c r=\"D4\" s=\"3\"><v>0.2951388888888889</v></c></row>"
    "<row r=\"6\"><c r=\"B6\" t=\"b\"><v>1</v></c><c r=\"C6\" t=\"e\"><v>#N/A</v></c>"
    "<c r=\"D6\" s=\"4\"><v>3.0</v></c><c r=\"E6\" s=\"9\"><v>0.1</v></c></row>"
    "<row r=\"8\"><c r=\"B8\" t=\"s\"><v>99</v></c></row>");

// The second string is stored in two runs that have to be joined. Its _x000D_ is an escaped
// carriage return, which together with the newline gives one break, and the phonetic reading in
// rPh is left out.
const std::string kSharedStrings =
    "<sst" + kS + "><si><t>N/A</t></si><si><r><t>a|b</t></r><r><t>_x000D_\nc</t></r>"
    "<rPh><t>fonética</t></rPh></si></sst>";

TEST(XlsxReader, StoredValuesLiteralDatesByStyleAndTheEmptyBorderTrimmed) {
  ScratchDir dir;
  ZipWriter()
      .add("xl/workbook.xml", workbook(sheet_entry("Datos | 2024", "r1")))
      .add("xl/_rels/workbook.xml.rels", rels(rel("r1", "worksheets/sheet1.xml")))
      .add("xl/worksheets/sheet1.xml", kValues)
      .add("xl/sharedStrings.xml", kSharedStrings)
      .add("xl/styles.xml", kStyles)
      .write(dir / "libro.xlsx");
  const auto r = read_path(dir / "libro.xlsx");
  // Serial 45296 is 2024-01-05, and its fraction 0.604166 of a day is 14:30. Row 8 refers to
  // shared string 99, which does not exist, so it counts as empty and is trimmed from the end
  // without a warning, while the empty row 5 stays because row 6 has data.
  EXPECT_EQ(r.text,
            "## Datos | 2024\n\n"
            "|   | N/A | a\\|b <br> c | en_línea |   |\n"
            "| --- | --- | --- | --- | --- |\n"
            "|   | 2024-01-05 | 2024-01-05 14:30 | 07:05:00 |   |\n"
            "|   |   |   |   |   |\n"
            "|   | VERDADERO | #N/A | 3 | 0.1 |");
  EXPECT_TRUE(r.avisos.empty()) << r.avisos[0];
}

TEST(XlsxReader, DamagedSharedStringsAndStylesAreDoneWithout) {
  ScratchDir dir;
  ZipWriter()
      .add("xl/workbook.xml", workbook(sheet_entry("Hoja", "r1"), "<workbookPr date1904=\"1\"/>"))
      .add("xl/_rels/workbook.xml.rels", rels(rel("r1", "worksheets/sheet1.xml")))
      .add("xl/worksheets/sheet1.xml",
           worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                     "<c r=\"C1\" s=\"1\"><v>1.5</v></c></row>"))
      .add("xl/sharedStrings.xml", "<sst" + kS + "><si><t>primero</t></si><si><t>seg")
      .add("xl/styles.xml", "<styleSheet")
      .write(dir / "danado.xlsx");
  const auto r = read_path(dir / "danado.xlsx");
  // The second string is cut off, so B1 is blank but keeps its column. Without the styles, C1
  // cannot be known as a date and stays 1.5.
  EXPECT_EQ(r.text, "## Hoja\n\n| primero |   | 1.5 |\n| --- | --- | --- |");
  EXPECT_EQ(r.avisos,
            (Warnings{"la parte «xl/sharedStrings.xml» está dañada; se leyeron 1 textos compartidos",
                      "la parte «xl/styles.xml» tiene XML dañado; se leyó lo que se pudo recuperar"}));
}

TEST(XlsxReader, EmptySheetsBrokenSheetsAndChartSheets) {
  ScratchDir dir;
  ZipWriter()
      .add("xl/workbook.xml", workbook(sheet_entry("Vacía", "r1") + sheet_entry("Gráfico", "r2") +
                                       sheet_entry("Cortada", "r3") + sheet_entry("Perdida", "r4")))
      .add("xl/_rels/workbook.xml.rels",
           rels(rel("r1", "worksheets/sheet1.xml") + rel("r2", "chartsheets/sheet1.xml") +
                rel("r3", "worksheets/sheet2.xml") + rel("r4", "worksheets/sheet9.xml")))
      .add("xl/worksheets/sheet1.xml", worksheet("<row r=\"1\"><c r=\"A1\"><v> </v></c></row>"))
      .add("xl/worksheets/sheet2.xml",
           worksheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>x</v></c><c r=\"B1\" t=\"str\"><v>y</v></c></row>"
                     "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>1</v></c></row>")
               .substr(0, 230))  // breaks off inside B1
      .write(dir / "hojas.xlsx");
  const auto r = read_path(dir / "hojas.xlsx");
  // The cut after 230 characters falls in the closing tag of B1's value, so y is dropped and x is
  // kept; a longer or shorter kS would move that point. The blank in A1 does not count as content.
  EXPECT_EQ(r.text,
            "## Vacía\n\n<!-- ADVERTENCIA: hoja vacía -->\n\n"
            "## Cortada\n\n| x |\n| --- |");
  // The chart sheet is passed over without a warning, though its part is absent from the package
  // just like that of Perdida.
  EXPECT_EQ(r.avisos, (Warnings{"la hoja «Vacía» está vacía",
                                "la hoja «Cortada» está dañada; se leyó hasta donde se pudo",
                                "la hoja «Perdida» no está en el libro"}));
}

TEST(XlsxReader, WithoutAWorkbookPartTheWorksheetsAreReadInOrder) {
  ScratchDir dir;
  ZipWriter()
      .add("xl/worksheets/sheet10.xml", worksheet("<row><c t=\"str\"><v>diez</v></c><c t=\"str\"><v>b</v></c></row>"))
      .add("xl/worksheets/sheet2.xml", worksheet("<row><c t=\"str\"><v>dos</v></c></row>"))
      .write(dir / "suelto.xlsm");
  // The sheets go by number, 2 before 10, where sorting the names as text would reverse them. The
  // rows and cells have no r attribute, so their position comes from their order.
  EXPECT_EQ(read_path(dir / "suelto.xlsm").text,
            "## Hoja 2\n\n| dos |\n| --- |\n\n## Hoja 10\n\n| diez | b |\n| --- | --- |");
}

TEST(XlsxReader, AFileThatIsNotAWorkbookFailsClearly) {
  ScratchDir dir;
  EXPECT_EQ(read_failure(dir.write("no.xlsx", "hola")),
            "«no.xlsx» no es un libro de Excel válido o está dañado");
  ZipWriter().add("otra.txt", "x").write(dir / "vacio.xlsx");
  // A ZIP with no sheets is not a failure, unlike a file that is no ZIP: it reads as empty text
  // with a warning.
  const auto r = read_path(dir / "vacio.xlsx");
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.avisos, (Warnings{"el libro no tiene ninguna hoja"}));
}

}  // namespace
