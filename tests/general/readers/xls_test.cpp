// Excel 97–2003 workbooks read with FreeXL: the values written as the
// spreadsheet converter writes them, and damaged files.
#include <gtest/gtest.h>

#include <string>

#include "general/services/libreoffice.hpp"
#include "../reading.hpp"
#include "io/disk.hpp"

using tolvane::testing::read_failure;
using tolvane::testing::read_path;
using tolvane::testing::ScratchDir;
namespace postprocess = tolvane::postprocess;

namespace {
const std::string kLegacy = TOLVANE_TEST_DATA "/general/legacy/";
}

TEST(XlsReader, WritesEachSheetAsTheSpreadsheetConverterWould) {
  // The workbook was saved by LibreOffice from libro.fods: integers,
  // decimals, text that looks like a gap, an empty cell, a date, a date
  // with a time, a time, a bar; a second sheet whose column A is empty;
  // an empty third sheet.
  const auto r = read_path(kLegacy + "libro.xls");
  EXPECT_EQ(r.text,
            "## Datos\n\n"
            "| Clave | Valor |\n"
            "| --- | --- |\n"
            "| entero | 42 |\n"
            "| decimal | 0.1 |\n"
            "| grande | 1234567.5 |\n"
            "| texto | N/A |\n"
            "| vacío |   |\n"
            "| fecha | 2024-01-05 |\n"
            "| fecha y hora | 2024-01-05 14:30 |\n"
            "| hora | 07:05:00 |\n"
            "| barra | a\\|b |\n\n"
            "## Segunda\n\n"
            "|   | nombre_de_campo |\n"
            "| --- | --- |\n"
            "|   | -3 |\n\n"
            "## Vacía\n\n"
            "<!-- ADVERTENCIA: hoja vacía -->");
  EXPECT_EQ(r.avisos, tolvane::postprocess::Warnings{"la hoja «Vacía» está vacía"});
}

TEST(XlsReader, FailsClearlyOnFilesThatAreNotWorkbooksOrAreCut) {
  ScratchDir dir;
  const std::string book = tolvane::io::read_file(kLegacy + "libro.xls");
  const auto text = dir.write("texto.xls", "Clave;Valor\n");
  const auto empty = dir.write("vacio.xls", "");
  const auto cut = dir.write("cortado.xls", book.substr(0, book.size() / 2));
  const auto message = dir.write("mensaje.xls", tolvane::io::read_file(kLegacy + "testMSG.msg"));
  // Without LibreOffice to fall back on, FreeXL's failure stands.
  const tolvane::general::OfficeSetup without{tolvane::general::OfficeLookup{"", {}}};
  for (const auto& p : {text, empty, cut, message}) {
    std::string m = "(no failure)";
    try {
      tolvane::general::read_xls_with(p, tolvane::general::ReadOptions{}, without);
    } catch (const std::exception& e) {
      m = e.what();
    }
    EXPECT_NE(m.find("no se pudo leer el libro .xls «" + p.filename().string() + "»"), std::string::npos) << m;
  }
}

TEST(XlsReader, HandsWorkbooksFreeXlCannotReadToLibreOffice) {
  // A stand-in for LibreOffice that "converts" by copying the workbook's
  // .xlsx form into the output folder it is given.
  ScratchDir dir;
  const auto office = dir.write("soffice",
                                "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n  if [ \"$1\" = --outdir ]; then out=$2; fi\n"
                                "  shift\ndone\ncp '" + kLegacy + "libro.xlsx' \"$out/documento.xlsx\"\n");
  std::filesystem::permissions(office, std::filesystem::perms::owner_all);
  const auto broken = dir.write("roto.xls", "no es un libro");
  postprocess::Warnings avisos;
  const std::string md = tolvane::general::read_xls_with(
      broken, tolvane::general::ReadOptions{.keep_images = true, .avisos = &avisos},
      tolvane::general::OfficeSetup{tolvane::general::OfficeLookup{"", {office}}});
  // The spreadsheet converter's reading of the same workbook.
  EXPECT_TRUE(md.starts_with("## Datos\n\n| Clave | Valor |\n| --- | --- |\n| entero | 42 |")) << md;
  EXPECT_NE(md.find("| hora | 07:05:00 |"), std::string::npos) << md;
}

TEST(XlsReader, ReadsFormulaResultsThroughLibreOfficeOrSaysTheyAreMissing) {
  // FreeXL leaves formula cells out, saved result and all.
  postprocess::Warnings avisos;
  const std::string alone = tolvane::general::read_xls_with(
      kLegacy + "formulas.xls", tolvane::general::ReadOptions{.keep_images = true, .avisos = &avisos},
      tolvane::general::OfficeSetup{tolvane::general::OfficeLookup{"", {}}});
  EXPECT_EQ(alone, "## Cuentas\n\n| Base | Doble |\n| --- | --- |\n| 21 |   |");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("fórmulas"), std::string::npos) << avisos[0];
  EXPECT_NE(avisos[0].find("LibreOffice Calc"), std::string::npos) << avisos[0];

  if (!tolvane::general::find_office(tolvane::general::OfficeLookup::from_environment()))
    GTEST_SKIP() << "LibreOffice no está instalado";
  const auto r = read_path(kLegacy + "formulas.xls");
  EXPECT_EQ(r.text, "## Cuentas\n\n| Base | Doble |\n| --- | --- |\n| 21 | 42 |");
  EXPECT_TRUE(r.avisos.empty());
}
