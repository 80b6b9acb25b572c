// The streaming workbook reader: sheets, relationships, cell types, damage.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "converters/xlsx/cells.hpp"
#include "converters/xlsx/shared_strings.hpp"
#include "converters/xlsx/workbook.hpp"
#include "libro_prueba.hpp"
#include "text/xml.hpp"
#include "text/zip.hpp"

namespace x = tolvane::converters::xlsx;
using tolvane::test::LibroPrueba;

namespace {

// Each row as "row:col=text;col=text", values written with valor().
std::vector<std::string> leer(const x::Workbook& libro, std::size_t hoja = 0) {
  std::vector<std::string> out;
  x::SheetReader r = libro.open_sheet(hoja);
  while (r.next_row()) {
    std::string fila = std::to_string(r.row()) + ":";
    for (const x::Cell& c : r.cells())
      fila += x::column_name(c.column) + "=" + x::valor(c.value) + ";";
    out.push_back(fila);
  }
  return out;
}

std::vector<std::string> titulos(const x::Workbook& libro) {
  std::vector<std::string> out;
  for (const auto& s : libro.sheets()) out.push_back(s.title);
  return out;
}

class Lector : public tolvane::test::CarpetaTemporal {};

TEST(Referencias, ColumnsAndRowsWithinExcelLimits) {
  std::uint32_t c = 0, r = 0;
  EXPECT_TRUE(x::parse_cell_reference("A1", c, r));
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(r, 0u);
  EXPECT_TRUE(x::parse_cell_reference("XFD1048576", c, r));
  EXPECT_EQ(c, 16383u);
  EXPECT_EQ(r, 1048575u);
  EXPECT_TRUE(x::parse_cell_reference("ab12", c, r));
  EXPECT_EQ(c, 27u);
  for (const char* mal : {"XFE1", "A1048577", "A0", "1A", "", "A", "A1B", "AAAAA1", "A99999999999"})
    EXPECT_FALSE(x::parse_cell_reference(mal, c, r)) << mal;
  EXPECT_EQ(x::column_name(0), "A");
  EXPECT_EQ(x::column_name(25), "Z");
  EXPECT_EQ(x::column_name(26), "AA");
  EXPECT_EQ(x::column_name(16383), "XFD");
}

TEST(Escapes, UnderscoreHexEscapesAreDecoded) {
  const std::pair<const char*, const char*> casos[] = {
      {"a_x000D_b", "a\rb"},
      {"_x005F_x000D_", "_x000D_"},
      {"nombre_de_campo", "nombre_de_campo"},
      {"_x00e9_", "\xc3\xa9"},
      {"_xD83D__xDE00_", "\xf0\x9f\x98\x80"},
      {"_xD83D_", "\xef\xbf\xbd"},
      {"_x12G4_", "_x12G4_"},
      {"_x", "_x"},
  };
  for (const auto& [entrada, salida] : casos) {
    std::string out;
    x::append_unescaped(out, entrada);
    EXPECT_EQ(out, salida) << entrada;
  }
  // The lenient reading keeps surrogate escapes as written and decodes the
  // rest alike.
  const std::pair<const char*, const char*> literales[] = {
      {"_xD83D__xDE00_", "_xD83D__xDE00_"},
      {"a_xDC00_b_x00e9_", "a_xDC00_b\xc3\xa9"},
      {"_x005F_x000D_", "_x000D_"},
  };
  for (const auto& [entrada, salida] : literales) {
    std::string out;
    x::append_unescaped(out, entrada, x::Surrogates::kKeepEscaped);
    EXPECT_EQ(out, salida) << entrada;
  }
}

TEST_F(Lector, SheetsInWorkbookOrderWhateverTheirVisibilityAndNoChartSheets) {
  LibroPrueba libro;
  libro.hoja("Visible", "");
  libro.hoja("Oculta", "").hojas.back().atributos = "state=\"hidden\"";
  libro.hoja("Gráfico", "").hojas.back().tipo = "chartsheet";
  libro.hoja("Muy oculta", "").hojas.back().atributos = "state=\"veryHidden\"";
  libro.hoja("Diálogo", "").hojas.back().tipo = "dialogsheet";
  libro.hoja("  Con espacios &amp; signos  ", "");  // the title is XML here
  x::Workbook wb(escribir(libro));
  EXPECT_EQ(titulos(wb), (std::vector<std::string>{"Visible", "Oculta", "Muy oculta",
                                                   "  Con espacios & signos  "}));
}

TEST_F(Lector, RelationshipTargetsMayBeAbsoluteOrClimbFolders) {
  LibroPrueba libro;
  libro.hoja("Uno", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>uno</t></is></c></row>");
  libro.hoja("Dos", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>dos</t></is></c></row>");
  libro.hoja("Tres", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>tres</t></is></c></row>");
  auto partes = libro.partes();
  std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + std::string(tolvane::test::kTipoRel) +
      "worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" + tolvane::test::kTipoRel +
      "worksheet\" Target=\"./worksheets/../worksheets/sheet2.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"" + tolvane::test::kTipoRel +
      "worksheet\" Target=\"/xl/worksheets/SHEET3.XML\"/>"
      "</Relationships>";
  libro.reemplazos["xl/_rels/workbook.xml.rels"] = rels;
  x::Workbook wb(escribir(libro));
  EXPECT_EQ(leer(wb, 0), (std::vector<std::string>{"0:A=uno;"}));
  EXPECT_EQ(leer(wb, 1), (std::vector<std::string>{"0:A=dos;"}));
  EXPECT_EQ(leer(wb, 2), (std::vector<std::string>{"0:A=tres;"}));
}

TEST_F(Lector, StrictNamespacesReadLikeTransitionalOnes) {
  LibroPrueba libro;
  libro.hoja("S", "");
  const std::string main = "http://purl.oclc.org/ooxml/spreadsheetml/main";
  const std::string rel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  libro.reemplazos["xl/workbook.xml"] = "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                        "\"><workbookPr date1904=\"true\"/><sheets><sheet "
                                        "name=\"Estricta\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                        "</workbook>";
  libro.reemplazos["xl/worksheets/sheet1.xml"] =
      "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"2\"><c r=\"B2\"><v>7</v></c></row>"
      "</sheetData></worksheet>";
  x::Workbook wb(escribir(libro));
  EXPECT_EQ(titulos(wb), (std::vector<std::string>{"Estricta"}));
  EXPECT_TRUE(wb.date1904());
  EXPECT_EQ(leer(wb), (std::vector<std::string>{"1:B=7;"}));
}

TEST_F(Lector, EveryStoredCellType) {
  LibroPrueba libro;
  libro.compartidos = {
      "<t>simple</t>",
      "<r><rPr><b/></rPr><t>ri</t></r><r><t xml:space=\"preserve\">co </t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>フリガナ</t></rPh><phoneticPr fontId=\"1\"/>",
      "<t>línea_x000D_\nfin</t>",
      "<t/>",
  };
  libro.hoja("T",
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
  x::Workbook wb(escribir(libro));
  EXPECT_EQ(leer(wb), (std::vector<std::string>{
                          "0:A=simple;B=rico ;C=línea\r\nfin;D=inline;E=simplex;F=#DIV/0!;G=#N/A;"
                          "H=VERDADERO;I=FALSO;J=2024-01-05 14:30;K=2024-01-05;N=;",
                          "1:A=42;B=-7;C=3;D=0.1;E=1e-05;F=123456789012345678901234567890;G=inf;"
                          "H=no es número;J=5;"}));
}

TEST_F(Lector, CellsWithoutReferencesTakeTheNextColumnAndGapsStayAbsent) {
  LibroPrueba libro;
  libro.hoja("G",
             "<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c></row>"
             "<row r=\"4\"><c r=\"C4\"><v>c</v></c><c r=\"A4\"><v>a</v></c>"
             "<c r=\"C4\"><v>C</v></c></row>"
             "<row><c><v>x</v></c></row>"
             "<row r=\"9\"/><row r=\"10\"><c r=\"B10\" s=\"3\"/></row>");
  x::Workbook wb(escribir(libro));
  // Out-of-order cells are placed by column; of two in one column the later
  // wins; a row without a number follows the previous one.
  EXPECT_EQ(leer(wb), (std::vector<std::string>{"0:A=1;B=2;E=5;F=6;", "3:A=a;C=C;", "4:A=x;"}));
}

TEST_F(Lector, NumbersUnderDateAndDurationFormatsBecomeDates) {
  LibroPrueba libro;
  libro.estilos =
      std::string("<styleSheet xmlns=\"") + tolvane::test::kNsMain +
      "\"><numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"&quot;h&quot;0.00\"/></numFmts>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
      "<cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"21\"/></cellXfs></styleSheet>";
  libro.hoja("F",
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
  libro.compartidos = {"<t>45296</t>"};
  x::Workbook wb(escribir(libro));
  EXPECT_EQ(leer(wb), (std::vector<std::string>{
                          "0:A=2024-01-05;B=2024-01-05 14:30;C=36:00:00;D=1.5;E=07:05:00;"
                          "F=1900-02-29;G=1e+20;H=45296;I=45296;J=45296;"}));

  libro.workbook_pr = "date1904=\"1\"";
  x::Workbook wb1904(escribir(libro, "1904.xlsx"));
  EXPECT_EQ(leer(wb1904)[0].substr(0, 14), "0:A=2028-01-06");
}

TEST_F(Lector, AMillionEmptyRowsCostNothing) {
  std::string filas;
  for (int i = 1; i <= 200000; ++i) filas += "<row r=\"" + std::to_string(i) + "\"/>";
  filas += "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>";
  LibroPrueba libro;
  libro.hoja("Vacía", filas);
  x::Workbook wb(escribir(libro));
  EXPECT_EQ(leer(wb), (std::vector<std::string>{"1048575:XFD=1;"}));
}

TEST_F(Lector, DamagedCellsAreClearFailures) {
  const std::pair<const char*, const char*> casos[] = {
      {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>", "remite al texto compartido «5»"},
      {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>", "texto compartido «-1»"},
      {"<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "fuera de los límites de Excel («XFE1»)"},
      {"<row r=\"1048577\"><c><v>1</v></c></row>", "(«1048577»)"},
      {"<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>", "(«XFE1»)"},
      {"<row r=\"1048576\"/><row><c><v>1</v></c></row>", "(«1048577»)"},
  };
  for (const auto& [filas, mensaje] : casos) {
    LibroPrueba libro;
    libro.compartidos = {"<t>único</t>"};
    libro.hoja("Rota", filas);
    x::Workbook wb(escribir(libro));
    try {
      leer(wb);
      ADD_FAILURE() << "sin error: " << filas;
    } catch (const x::WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(mensaje), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("«Rota»"), std::string::npos) << e.what();
    }
  }
}

TEST_F(Lector, DamagedPackagesAreClearFailures) {
  {
    std::ofstream(dir_ / "texto.xlsx") << "esto no es un ZIP";
    EXPECT_THROW(x::Workbook(dir_ / "texto.xlsx"), tolvane::text::ZipError);
    EXPECT_THROW(x::Workbook(dir_ / "no-existe.xlsx"), tolvane::text::ZipError);
  }
  {
    std::ofstream(dir_ / "cifrado.xlsx", std::ios::binary)
        << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(504, '\0');
    try {
      x::Workbook wb(dir_ / "cifrado.xlsx");
      ADD_FAILURE();
    } catch (const x::WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find("protegido con contraseña"), std::string::npos);
    }
  }
  LibroPrueba base;
  base.hoja("Datos", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  {
    LibroPrueba sin_libro = base;
    sin_libro.reemplazos["xl/workbook.xml"] = "";
    EXPECT_THROW(x::Workbook(escribir(sin_libro, "a.xlsx")), x::WorkbookError);
  }
  {
    LibroPrueba sin_hoja = base;
    sin_hoja.reemplazos["xl/worksheets/sheet1.xml"] = "";
    try {
      x::Workbook wb(escribir(sin_hoja, "b.xlsx"));
      ADD_FAILURE();
    } catch (const x::WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find("«Datos»"), std::string::npos);
    }
  }
  {
    LibroPrueba sin_relacion = base;
    sin_relacion.reemplazos["xl/_rels/workbook.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
    EXPECT_THROW(x::Workbook(escribir(sin_relacion, "c.xlsx")), x::WorkbookError);
  }
  {
    LibroPrueba mal_libro = base;
    mal_libro.reemplazos["xl/workbook.xml"] = "<workbook><sheets>";
    EXPECT_THROW(x::Workbook(escribir(mal_libro, "d.xlsx")), tolvane::text::XmlError);
  }
  {
    LibroPrueba mal_hoja = base;
    mal_hoja.reemplazos["xl/worksheets/sheet1.xml"] =
        std::string("<worksheet xmlns=\"") + tolvane::test::kNsMain +
        "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></row></sheetData></worksheet>";
    x::Workbook wb(escribir(mal_hoja, "e.xlsx"));
    EXPECT_THROW(leer(wb), tolvane::text::XmlError);
  }
  {
    LibroPrueba hoja_vacia = base;
    hoja_vacia.reemplazos["xl/worksheets/sheet1.xml"] = " ";
    x::Workbook wb(escribir(hoja_vacia, "g.xlsx"));
    EXPECT_THROW(leer(wb), tolvane::text::XmlError);
  }
  {
    LibroPrueba mal_compartidos = base;
    mal_compartidos.reemplazos["xl/sharedStrings.xml"] = "<sst><si><t>a</si></sst>";
    EXPECT_THROW(x::Workbook(escribir(mal_compartidos, "f.xlsx")), tolvane::text::XmlError);
  }
}

TEST_F(Lector, ASheetThatInflatesPastTheLimitFailsWithoutBeingHeld) {
  // 12 MiB of empty rows (a few KiB compressed) against a limit of 2 MiB:
  // the reader stops at the limit, having held none of it.
  std::string filas;
  filas.reserve(12u << 20);
  while (filas.size() < (12u << 20)) filas += "<row/>";
  LibroPrueba libro;
  libro.hoja("Bomba", filas);
  x::Workbook wb(escribir(libro), 2u << 20);
  EXPECT_THROW(leer(wb), tolvane::text::TooLarge);
}

TEST_F(Lector, EntityBombsAreNeitherExpandedNorFatal) {
  // Each entity refers ten times to the one before it: 10^10 characters.
  std::string dtd;
  dtd = "<!DOCTYPE worksheet [<!ENTITY e0 \"xxxxxxxxxx\">";
  for (int i = 1; i < 10; ++i) {
    std::string refs;
    for (int k = 0; k < 10; ++k) refs += "&e" + std::to_string(i - 1) + ";";
    dtd += "<!ENTITY e" + std::to_string(i) + " \"" + refs + "\">";
  }
  dtd += "]>";
  LibroPrueba libro;
  libro.hoja("Bomba", "");
  libro.reemplazos["xl/worksheets/sheet1.xml"] =
      dtd + "<worksheet xmlns=\"" + tolvane::test::kNsMain +
      "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>&e9;</v></c></row></sheetData>"
      "</worksheet>";
  x::Workbook wb(escribir(libro));
  try {
    auto filas = leer(wb);
    ASSERT_LE(filas.size(), 1u);
    if (!filas.empty()) {
      EXPECT_LT(filas[0].size(), 1000u);
    }
  } catch (const tolvane::text::XmlError&) {
    // Refusing the part is as good as not expanding it.
  } catch (const tolvane::text::XmlEntitiesError&) {
  }
}

}  // namespace
