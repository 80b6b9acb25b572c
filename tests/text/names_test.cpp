/*
 * Checks how a file name splits into stem and extension. In each row stem plus extension gives
 * back the name, so no character is lost.
 */
#include "text/names.hpp"

#include <gtest/gtest.h>

#include "text/unicode.hpp"

namespace t = tolvane::text;

namespace {

TEST(Names, ExtensionAndStemFollowTheLastInnerDot) {
  struct Case {
    const char* name;
    const char* ext;
    const char* stem;
  };
  // For "..txt" the last dot is at index 1, not at the start, so the extension is ".txt" and the
  // stem is ".".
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
    EXPECT_EQ(t::extension_of(c.name), c.ext) << c.name;
    EXPECT_EQ(t::stem_of(c.name), c.stem) << c.name;
    EXPECT_EQ(t::lower_extension(c.name), t::to_lower(c.ext)) << c.name;
  }
}

}  // namespace
