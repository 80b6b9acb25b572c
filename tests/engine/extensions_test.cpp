#include "engine/extensions.hpp"

#include <gtest/gtest.h>

#include <set>

namespace e = tolvane::engine;

namespace {

TEST(Extensions, SupportedListIsLowerCaseDottedAndUnique) {
  std::set<std::string_view> seen;
  for (auto ext : e::SUPPORTED_EXTENSIONS) {
    ASSERT_GE(ext.size(), 2u) << ext;
    EXPECT_EQ(ext[0], '.') << ext;
    for (char c : ext) EXPECT_FALSE(c >= 'A' && c <= 'Z') << ext;
    EXPECT_TRUE(seen.insert(ext).second) << ext;
  }
  EXPECT_EQ(seen.size(), 32u);
}

TEST(Extensions, ExtensionAndStemFollowTheLastInnerDot) {
  struct Case {
    const char* name;
    const char* ext;
    const char* stem;
  };
  const Case cases[] = {
      {"a.docx", ".docx", "a"},
      {"Informe.PDF", ".PDF", "Informe"},
      {"a.b.c", ".c", "a.b"},
      {".bashrc", "", ".bashrc"},   // a leading dot is not an extension
      {"nota.", "", "nota."},       // nor is a final one
      {"archivo", "", "archivo"},
      {"..txt", ".txt", "."},
      {"~$Documento.docx", ".docx", "~$Documento"},
      {"año.TXT", ".TXT", "año"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e::extension_of(c.name), c.ext) << c.name;
    EXPECT_EQ(e::stem_of(c.name), c.stem) << c.name;
  }
}

TEST(Extensions, SupportIsDecidedInLowerCase) {
  EXPECT_EQ(e::lower_extension("Libro.XLSM"), ".xlsm");
  EXPECT_TRUE(e::has_supported_extension("Informe.PDF"));
  EXPECT_TRUE(e::has_supported_extension("~$Documento.docx"));
  EXPECT_TRUE(e::has_supported_extension(".hidden.txt"));
  EXPECT_FALSE(e::has_supported_extension("notes.md"));
  EXPECT_FALSE(e::has_supported_extension(".txt"));
  EXPECT_FALSE(e::has_supported_extension("README"));
}

}  // namespace
