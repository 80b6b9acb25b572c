// Builds small .docx packages for the tests from a few XML strings, so each
// test shows the Word markup it is about.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include "../../support/write_zip.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "converters/docx/docx_markdown.hpp"


namespace docx_test {

namespace fs = std::filesystem;

inline constexpr const char* kNs =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:v="urn:schemas-microsoft-com:vml")";

using tolvane::testing::ZipMembers;
using tolvane::testing::write_zip;

inline std::string document(const std::string& body) {
  return std::string("<w:document") + kNs + "><w:body>" + body + "</w:body></w:document>";
}
inline std::string styles(const std::string& inner) {
  return std::string("<w:styles") + kNs + ">" + inner + "</w:styles>";
}
inline std::string numbering(const std::string& inner) {
  return std::string("<w:numbering") + kNs + ">" + inner + "</w:numbering>";
}
inline std::string notes(const std::string& root, const std::string& inner) {
  return "<w:" + root + kNs + ">" + inner + "</w:" + root + ">";
}
inline std::string rels(const std::string& inner) {
  return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + inner +
         "</Relationships>";
}
inline std::string rel(const std::string& id, const std::string& target, const std::string& extra = "") {
  return R"(<Relationship Id=")" + id + R"(" Type="t" Target=")" + target + "\"" + extra + "/>";
}

// A paragraph holding one run of plain text.
inline std::string p(const std::string& text, const std::string& ppr = "") {
  return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r><w:t xml:space=\"preserve\">" +
         text + "</w:t></w:r></w:p>";
}
// A run with the given properties and text.
inline std::string r(const std::string& text, const std::string& rpr = "") {
  return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r>";
}
// A list paragraph.
inline std::string item(const std::string& text, const std::string& num_id, int ilvl = 0) {
  return p(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" + num_id +
                      "\"/></w:numPr>");
}
// A DrawingML picture of relationship `rid` with the given wp:docPr attributes.
inline std::string drawing(const std::string& rid, const std::string& docpr = "") {
  return "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" " + docpr +
         "/><a:graphic><a:graphicData><a:blip r:embed=\"" + rid +
         "\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// A row of a table of document cases: a body and the Markdown it gives.
struct DocCase {
  const char* name;
  std::string body;
  std::string expected;
};

inline void PrintTo(const DocCase& c, std::ostream* os) { *os << c.name; }

// One temporary folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id keeps two runs of the suite at once (two checkouts on
    // one machine) out of each other's folders.
    dir_ = fs::path(::testing::TempDir()) /
           ("tolvane_docx_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// A package with the given body and extra parts, written as `name`.
inline fs::path package(const fs::path& dir, const std::string& body, ZipMembers extra = {},
                        const std::string& name = "prueba.docx") {
  ZipMembers parts{{"word/document.xml", document(body)}};
  for (auto& e : extra) parts.push_back(std::move(e));
  fs::path docx_path = dir / name;
  write_zip(docx_path, parts);
  return docx_path;
}

// Converts a package with this body (and parts) written into a fresh folder;
// pictures go to <dir>/assets.
inline tolvane::postprocess::ConversionResult convert(const TempFolder& c, const std::string& body,
                                                      ZipMembers extra = {}) {
  return tolvane::converters::docx_to_markdown(package(c.dir(), body, std::move(extra)), c.dir());
}

}  // namespace docx_test
