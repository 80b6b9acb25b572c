// Small workbooks written by the tests themselves: each part is an XML
// string, so every attribute is under the test's control.
#pragma once

#include <unistd.h>
#include <zip.h>

#include "../../support/write_zip.hpp"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvane::test {

using tolvane::testing::write_zip;

inline constexpr const char* kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kNsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Ends in a slash so that the kind of part, such as "worksheet" or "styles", can be appended to
// it.
inline constexpr const char* kTipoRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A workbook described sheet by sheet. By default it has the usual parts
// in the usual places; any part can be replaced or removed.
struct LibroPrueba {
  // The fields go into the XML as they are, with no escaping, so a title with an ampersand must be
  // written as an entity by the test.
  struct Hoja {
    std::string titulo;
    std::string filas;  // the content of <sheetData>
    // Used as the relationship type as well; "chartsheet" also changes the folder and leaves out
    // the rows.
    std::string tipo = "worksheet";
    std::string atributos;  // extra attributes of <sheet>, e.g. state="hidden"
  };
  // Order matters: the sheet at index 0 becomes sheet1.xml, with sheetId 1 and relationship rId1.
  std::vector<Hoja> hojas;
  // A cell refers to these by position, counting from 0.
  std::vector<std::string> compartidos;  // <si> contents, raw XML
  std::string estilos;                   // whole styles part, "" for none
  std::string workbook_pr;               // attributes of <workbookPr>
  std::map<std::string, std::string> reemplazos;  // part name → content ("" removes)

  // Returns the workbook itself so that calls can be chained. It adds ordinary worksheets only;
  // other kinds are pushed onto hojas directly.
  LibroPrueba& hoja(std::string titulo, std::string filas) {
    hojas.push_back(Hoja{std::move(titulo), std::move(filas), "worksheet", ""});
    return *this;
  }

  // Builds the default parts first, then applies the replacements and last the removals, so a test
  // can override whatever was generated. The workbook itself is not changed, and each call builds
  // the list afresh.
  std::vector<std::pair<std::string, std::string>> partes() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string sheets;
    for (std::size_t i = 0; i < hojas.size(); ++i) {
      std::string n = std::to_string(i + 1);
      std::string carpeta = hojas[i].tipo == "chartsheet" ? "chartsheets" : "worksheets";
      // Relative to xl/, as the workbook's relationships need it; the part's own name in the
      // package gets the prefix added.
      std::string part = carpeta + "/sheet" + n + ".xml";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kTipoRel + hojas[i].tipo +
              "\" Target=\"" + part + "\"/>";
      sheets += "<sheet name=\"" + hojas[i].titulo + "\" sheetId=\"" + n + "\" r:id=\"rId" + n +
                "\" " + hojas[i].atributos + "/>";
      if (hojas[i].tipo == "chartsheet")
        out.emplace_back("xl/" + part, std::string("<chartsheet xmlns=\"") + kNsMain + "\"/>");
      else
        out.emplace_back("xl/" + part, std::string("<worksheet xmlns=\"") + kNsMain +
                                           "\"><sheetData>" + hojas[i].filas +
                                           "</sheetData></worksheet>");
    }
    if (!compartidos.empty()) {
      // The letter in place of a number keeps this id from clashing with those of the sheets.
      rels += std::string("<Relationship Id=\"rIdS\" Type=\"") + kTipoRel +
              "sharedStrings\" Target=\"sharedStrings.xml\"/>";
      std::string sst = std::string("<sst xmlns=\"") + kNsMain + "\">";
      for (const std::string& si : compartidos) sst += "<si>" + si + "</si>";
      out.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
    }
    if (!estilos.empty()) {
      rels += std::string("<Relationship Id=\"rIdE\" Type=\"") + kTipoRel +
              "styles\" Target=\"styles.xml\"/>";
      out.emplace_back("xl/styles.xml", estilos);
    }
    // Written only now because the sheets, the shared strings and the styles have each added their
    // relationship to rels.
    out.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
    out.emplace_back("xl/workbook.xml", std::string("<workbook xmlns=\"") + kNsMain +
                                            "\" xmlns:r=\"" + kNsRel + "\"><workbookPr " +
                                            workbook_pr + "/><sheets>" + sheets +
                                            "</sheets></workbook>");
    out.emplace_back("_rels/.rels",
                     std::string("<Relationships "
                                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                 "relationships\"><Relationship Id=\"rId1\" Type=\"") +
                         kTipoRel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    // Names must be full part names, such as "xl/workbook.xml". One that matches nothing is added
    // as a new part.
    for (const auto& [nombre, contenido] : reemplazos) {
      bool hecho = false;
      for (auto& p : out)
        if (p.first == nombre) {
          p.second = contenido;
          hecho = true;
        }
      if (!hecho) out.emplace_back(nombre, contenido);
    }
    // Only the part goes: relationships that name it remain, so a test can produce a workbook that
    // points at a missing part. An empty entry for a name that was never generated is appended
    // above and dropped again here.
    std::erase_if(out, [&](const auto& p) {
      auto it = reemplazos.find(p.first);
      return it != reemplazos.end() && it->second.empty();
    });
    return out;
  }
};

// A folder of its own for each test, removed afterwards.
class CarpetaTemporal : public ::testing::Test {
 protected:
  // A derived fixture with its own SetUp must call this one, or dir_ stays empty.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           (std::string("tolvane_xlsx_") + std::to_string(::getpid()) + "_" +
            info->test_suite_name() + "_" + info->name());
    // Clears what an interrupted run with the same process id may have left behind.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A test that needs several workbooks at once gives each its own name, since they share the
  // folder.
  std::filesystem::path escribir(const LibroPrueba& libro, const std::string& nombre = "libro.xlsx") {
    auto ruta = dir_ / nombre;
    write_zip(ruta, libro.partes());
    return ruta;
  }

  std::filesystem::path dir_;
};

}  // namespace tolvane::test
