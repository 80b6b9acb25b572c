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

// Main namespace of the workbook, worksheet, shared-string and style parts.
inline constexpr const char* kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kNsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Ends in a slash so that a part type can be appended: with "worksheet" it gives the full
// relationship type. kNsRel is the same address without the slash and serves as the namespace of
// r:id.
inline constexpr const char* kRelTypePrefix = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A workbook described sheet by sheet. By default it has the usual parts
// in the usual places; any part can be replaced or removed.
struct TestWorkbook {
  struct Sheet {
    // Goes into the name attribute without escaping, so an ampersand has to be given as &amp;.
    std::string title;
    std::string rows;  // the content of <sheetData>
    // Becomes the end of the relationship type. Just "chartsheet" also changes the folder and the
    // root element; another type, such as "dialogsheet", is still written as a worksheet part.
    std::string type = "worksheet";
    std::string attributes;  // extra attributes of <sheet>, e.g. state="hidden"
  };
  std::vector<Sheet> sheets;
  std::vector<std::string> shared_strings;  // <si> contents, raw XML
  std::string styles;                       // whole styles part, "" for none
  std::string workbook_pr;                  // attributes of <workbookPr>
  std::map<std::string, std::string> replacements;  // part name → content ("" removes)

  // Returns the workbook, so a test can chain calls or reach the new sheet through sheets.back()
  // to set its type or attributes.
  TestWorkbook& sheet(std::string title, std::string rows) {
    sheets.push_back(Sheet{std::move(title), std::move(rows), "worksheet", ""});
    return *this;
  }

  // Builds every part afresh on each call and leaves the description unchanged, so a test may
  // alter it and write it again. Replacements come last and therefore win over generated parts.
  std::vector<std::pair<std::string, std::string>> parts() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string sheet_elements;
    // One number ties a sheet together: index 0 gets rId1, sheetId 1 and sheet1.xml. Numbering
    // runs on across both folders, so a chart sheet in third place is chartsheets/sheet3.xml.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      std::string n = std::to_string(i + 1);
      std::string folder = sheets[i].type == "chartsheet" ? "chartsheets" : "worksheets";
      // Relative to xl/, as the relationship target needs it; the name in the archive gets "xl/"
      // in front.
      std::string part = folder + "/sheet" + n + ".xml";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelTypePrefix + sheets[i].type +
              "\" Target=\"" + part + "\"/>";
      sheet_elements += "<sheet name=\"" + sheets[i].title + "\" sheetId=\"" + n + "\" r:id=\"rId" + n +
                        "\" " + sheets[i].attributes + "/>";
      if (sheets[i].type == "chartsheet")
        out.emplace_back("xl/" + part, std::string("<chartsheet xmlns=\"") + kNsMain + "\"/>");
      else
        out.emplace_back("xl/" + part, std::string("<worksheet xmlns=\"") + kNsMain +
                                           "\"><sheetData>" + sheets[i].rows +
                                           "</sheetData></worksheet>");
    }
    // Part and relationship are written together or not at all. The ids rIdS and rIdE cannot clash
    // with the numbered ones of the sheets.
    if (!shared_strings.empty()) {
      rels += std::string("<Relationship Id=\"rIdS\" Type=\"") + kRelTypePrefix +
              "sharedStrings\" Target=\"sharedStrings.xml\"/>";
      std::string sst = std::string("<sst xmlns=\"") + kNsMain + "\">";
      for (const std::string& si : shared_strings) sst += "<si>" + si + "</si>";
      out.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
    }
    if (!styles.empty()) {
      rels += std::string("<Relationship Id=\"rIdE\" Type=\"") + kRelTypePrefix +
              "styles\" Target=\"styles.xml\"/>";
      out.emplace_back("xl/styles.xml", styles);
    }
    out.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
    out.emplace_back("xl/workbook.xml", std::string("<workbook xmlns=\"") + kNsMain +
                                            "\" xmlns:r=\"" + kNsRel + "\"><workbookPr " +
                                            workbook_pr + "/><sheets>" + sheet_elements +
                                            "</sheets></workbook>");
    out.emplace_back("_rels/.rels",
                     std::string("<Relationships "
                                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                 "relationships\"><Relationship Id=\"rId1\" Type=\"") +
                         kRelTypePrefix + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    // A name that matches no generated part adds a new one, but no relationship to it; a test that
    // needs one must replace the .rels part too.
    for (const auto& [name, content] : replacements) {
      bool replaced = false;
      for (auto& p : out)
        if (p.first == name) {
          p.second = content;
          replaced = true;
        }
      if (!replaced) out.emplace_back(name, content);
    }
    // An empty replacement removes the part, so a part that exists but is blank has to be given as
    // " ".
    std::erase_if(out, [&](const auto& p) {
      auto it = replacements.find(p.first);
      return it != replacements.end() && it->second.empty();
    });
    return out;
  }
};

// A folder of its own for each test, removed afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's full name keep tests that run at the same time out of each
    // other's folders.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           (std::string("tolvane_xlsx_") + std::to_string(::getpid()) + "_" +
            info->test_suite_name() + "_" + info->name());
    // Clears what an interrupted run with the same process id may have left.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A test that needs several workbooks at once should give each its own name, because the default
  // is the same path every time.
  std::filesystem::path write_workbook(const TestWorkbook& book, const std::string& name = "libro.xlsx") {
    auto path = dir_ / name;
    write_zip(path, book.parts());
    return path;
  }

  std::filesystem::path dir_;
};

}  // namespace tolvane::test
