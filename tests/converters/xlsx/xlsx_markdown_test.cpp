// Workbooks to Markdown: one heading and one literal table per worksheet.
#include "converters/xlsx/xlsx_markdown.hpp"

#include <gtest/gtest.h>

#include <string>

#include "converters/xlsx/workbook.hpp"
#include "libro_prueba.hpp"
#include "text/zip.hpp"

namespace tc = tolvane::converters;
using tolvane::test::LibroPrueba;

namespace {

std::string texto_en(const char* celda, const std::string& ref) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + celda +
         "</t></is></c>";
}

// A row of inline texts from column A on.
std::string fila(int r, std::initializer_list<const char*> celdas, char desde = 'A') {
  std::string out = "<row r=\"" + std::to_string(r) + "\">";
  char col = desde;
  for (const char* c : celdas) {
    if (*c) out += texto_en(c, std::string(1, col) + std::to_string(r));
    ++col;
  }
  return out + "</row>";
}

class Conversor : public tolvane::test::CarpetaTemporal {
 protected:
  tolvane::postprocess::ConversionResult convertir(const LibroPrueba& libro) {
    return tc::xlsx_to_markdown(escribir(libro));
  }
};

TEST_F(Conversor, CellsAreWrittenAsStoredInALiteralTable) {
  LibroPrueba libro;
  libro.hoja("Datos", fila(1, {"Parámetro", "Valor", "Nota"}) + fila(2, {"max_retry", "N/A", ""}) +
                          fila(3, {"   ", "a|b", "C:\\x"}) +
                          "<row r=\"4\"><c r=\"A4\" t=\"b\"><v>1</v></c><c r=\"B4\"><v>3.0</v></c>"
                          "<c r=\"C4\"><v>0.1</v></c></row>" +
                          fila(5, {"uno\n\ndos", "", ""}));
  auto r = convertir(libro);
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

TEST_F(Conversor, TheEmptyBorderGoesAndInnerGapsStay) {
  LibroPrueba libro;
  // Data from C5, a blank row and a blank column inside, a styled empty cell
  // far to the right and below.
  libro.hoja("Borde", fila(5, {"a", "", "b"}, 'C') + fila(7, {"c"}, 'C') +
                          "<row r=\"9\"><c r=\"Z9\" s=\"1\"/><c r=\"Y9\" t=\"inlineStr\"><is><t> "
                          "</t></is></c></row>");
  EXPECT_EQ(convertir(libro).text,
            "## Borde\n\n"
            "|   |   | a |   | b |\n"
            "| --- | --- | --- | --- | --- |\n"
            "|   |   |   |   |   |\n"
            "|   |   | c |   |   |");
}

TEST_F(Conversor, OneColumnGivesLinesAndColumnBGivesATable) {
  LibroPrueba libro;
  libro.hoja("Lista", fila(2, {"uno"}) + fila(4, {"dos"}) + fila(5, {"x|y"}));
  libro.hoja("B", fila(1, {"solo B"}, 'B') + fila(2, {"otra"}, 'B'));
  libro.hoja("Última", fila(30, {"a", "b"}));
  EXPECT_EQ(convertir(libro).text,
            "## Lista\n\nuno\ndos\nx\\|y\n\n"
            "## B\n\n|   | solo B |\n| --- | --- |\n|   | otra |\n\n"
            "## Última\n\n| a | b |\n| --- | --- |");
}

TEST_F(Conversor, EmptySheetsGetAWarningAndKeepTheirPlace) {
  LibroPrueba libro;
  libro.hoja("Vacía", "<row r=\"1\"><c r=\"A1\" s=\"2\"/></row>");
  libro.hoja("Datos", fila(1, {"a", "b"}));
  libro.hoja("Blanca", fila(3, {"  ", "\n"}));
  auto r = convertir(libro);
  EXPECT_EQ(r.text,
            "## Vacía\n\n<!-- ADVERTENCIA: hoja vacía -->\n\n"
            "## Datos\n\n| a | b |\n| --- | --- |\n\n"
            "## Blanca\n\n<!-- ADVERTENCIA: hoja vacía -->");
  EXPECT_EQ(r.avisos, (tolvane::postprocess::Warnings{"la hoja «Vacía» está vacía",
                                                    "la hoja «Blanca» está vacía"}));
}

TEST_F(Conversor, AWorkbookWithoutWorksheetsGivesNoText) {
  LibroPrueba libro;
  libro.hoja("Gráfico", "").hojas.back().tipo = "chartsheet";
  auto r = convertir(libro);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.avisos, (tolvane::postprocess::Warnings{"el libro no tiene ninguna hoja"}));
}

TEST_F(Conversor, SizeWarningAbove20000RowsWithThousandsSeparators) {
  auto hoja = [](int filas) {
    std::string s;
    for (int i = 1; i <= filas; ++i)
      s += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\"><v>" +
           std::to_string(i) + "</v></c><c r=\"B" + std::to_string(i) + "\"><v>1</v></c></row>";
    return s;
  };
  LibroPrueba libro;
  libro.hoja("Justa", hoja(20000));
  libro.hoja("Grande", hoja(20001));
  // Blank rows inside count.
  libro.hoja("Hueca",
             fila(1, {"a", "b"}) + "<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>");
  auto r = convertir(libro);
  EXPECT_EQ(r.avisos, (tolvane::postprocess::Warnings{
                          "la hoja «Grande» tiene 20,001 filas; el .md será muy grande",
                          "la hoja «Hueca» tiene 1,048,576 filas; el .md será muy grande"}));
  EXPECT_NE(r.text.find("| 20001 | 1 |\n\n## Hueca"), std::string::npos);
}

TEST_F(Conversor, RowsOutOfOrderArePutInPlace) {
  LibroPrueba libro;
  libro.hoja("Desorden", fila(3, {"c", "3"}) + fila(1, {"a", "1"}) + fila(3, {"", "tres"}));
  EXPECT_EQ(convertir(libro).text,
            "## Desorden\n\n| a | 1 |\n| --- | --- |\n|   |   |\n| c | tres |");
}

// The grid keeps each cell's length in front of its text; lengths on
// either side of one, two and three bytes of it, in rows given in order and
// out of it, come back whole.
TEST_F(Conversor, LongCellsComeBackWhole) {
  const std::string l127(127, 'a'), l128(128, 'b'), l300(300, 'c'), l16384(16384, 'd'),
      l20000(20000, 'e');
  LibroPrueba libro;
  libro.hoja("Largas", fila(2, {l128.c_str(), "x", l16384.c_str()}) +
                           fila(1, {l127.c_str(), l300.c_str(), "y"}) +
                           fila(3, {"", l20000.c_str(), "z"}));
  EXPECT_EQ(convertir(libro).text, "## Largas\n\n| " + l127 + " | " + l300 + " | y |\n" +
                                        "| --- | --- | --- |\n| " + l128 + " | x | " + l16384 +
                                        " |\n|   | " + l20000 + " | z |");
}

TEST_F(Conversor, ATableTooLargeToHoldIsRefusedNotBuilt) {
  LibroPrueba libro;
  // Two cells at opposite corners describe a table of 2^34 cells.
  libro.hoja("Esquinas", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                         "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>");
  try {
    convertir(libro);
    FAIL();
  } catch (const tolvane::converters::xlsx::WorkbookError& e) {
    EXPECT_NE(std::string(e.what()).find("«Esquinas» es demasiado grande"), std::string::npos);
  }
}

TEST_F(Conversor, WideSheetOfOneRow) {
  std::string celdas = "<row r=\"1\">";
  for (int c = 0; c < 16384; ++c) celdas += "<c><v>" + std::to_string(c % 10) + "</v></c>";
  LibroPrueba libro;
  libro.hoja("Ancha", celdas + "</row>");
  auto r = convertir(libro);
  EXPECT_EQ(r.text.size(), 10 + (4 * 16384 + 1) + (2 + 6 * 16384));
  EXPECT_EQ(r.text.substr(0, 23), "## Ancha\n\n| 0 | 1 | 2 |");
}

// Workbooks written by a real library (openpyxl 3.0.9): inline strings,
// styled dates of both systems, a time, a duration, a formula saved
// without its value, a hidden sheet, a chart sheet and an empty sheet.
TEST(ConversorReal, WorkbooksWrittenByALibrary) {
  const std::string dir = std::string(TOLVANE_TEST_DATA) + "/converters/xlsx/fixtures/";
  auto r = tc::xlsx_to_markdown(dir + "openpyxl.xlsx");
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

  auto r1904 = tc::xlsx_to_markdown(dir + "openpyxl_1904.xlsx");
  EXPECT_EQ(r1904.text,
            "## 1904\n\n| fecha | 2021-01-02 03:04:05 |\n| --- | --- |\n| día | 1904-01-02 |");
}

TEST_F(Conversor, DamagedWorkbooksFail) {
  LibroPrueba libro;
  libro.hoja("Datos", fila(1, {"a", "b"}));
  libro.reemplazos["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row>";
  EXPECT_ANY_THROW(convertir(libro));
  EXPECT_THROW(tc::xlsx_to_markdown(dir_ / "falta.xlsx"), tolvane::text::ZipError);
}

}  // namespace
