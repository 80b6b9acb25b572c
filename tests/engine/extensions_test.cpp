/*
 * Checks that the supported extensions are written in one form, lower case with a leading dot, and
 * that a file name in any case is matched against them.
 */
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
  EXPECT_EQ(seen.size(), 36u);
}

TEST(Extensions, SupportIsDecidedInLowerCase) {
  EXPECT_TRUE(e::has_supported_extension("Informe.PDF"));
  EXPECT_TRUE(e::has_supported_extension("~$Documento.docx"));
  EXPECT_TRUE(e::has_supported_extension(".hidden.txt"));
  EXPECT_FALSE(e::has_supported_extension("notes.md"));
  // A leading dot does not start an extension: ".hidden.txt" has ".txt", while ".txt" alone has
  // none.
  EXPECT_FALSE(e::has_supported_extension(".txt"));
  EXPECT_FALSE(e::has_supported_extension("README"));
}

}  // namespace
