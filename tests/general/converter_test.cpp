/*
 * Runs the general converter on small files written to a scratch folder and compares the text it
 * returns, or the message it throws, with the expected string. Failures go through a helper that
 * turns the exception into its message, or into a marker text if nothing was thrown, so a wrong
 * success shows up as a mismatch.
 */
#include "general/converter.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../support/scratch_dir.hpp"

namespace g = tolvane::general;
using tolvane::testing::ScratchDir;

namespace {

std::string failure_of(g::GeneralConverter& c, const std::filesystem::path& p) {
  try {
    c.convert(p, true);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(GeneralConverter, ReadsTextFilesWhateverTheCaseOfTheExtension) {
  ScratchDir dir;
  g::GeneralConverter c;
  EXPECT_EQ(c.convert(dir.write("a.txt", "\xEF\xBB\xBF# Título\n\nsnake_case_name\n"), true),
            "# Título\n\nsnake_case_name\n");
  // A lone E9 byte is not valid UTF-8, so this also covers the fallback to a single-byte encoding.
  EXPECT_EQ(c.convert(dir.write("B.TXT", "caf\xE9"), false), "café");
  EXPECT_EQ(c.convert(dir.write("vacio.txt", ""), true), "");
}

TEST(GeneralConverter, FailsWithAClearMessage) {
  ScratchDir dir;
  g::GeneralConverter c;
  EXPECT_EQ(failure_of(c, dir.write("a.xyz", "x")), "el conversor general no lee archivos .xyz");
  EXPECT_EQ(failure_of(c, dir.write("LEEME", "x")),
            "el conversor general no lee archivos sin extensión");
  // A file that cannot be read names itself.
  EXPECT_NE(failure_of(c, dir / "no_existe.txt").find("no_existe.txt"), std::string::npos);
}

TEST(GeneralConverter, NamesItselfAndListsItsReaders) {
  g::GeneralConverter c;
  EXPECT_EQ(c.display_name(), "el conversor general");
  auto exts = g::readable_extensions();
  EXPECT_NE(std::find(exts.begin(), exts.end(), ".txt"), exts.end());
}

}  // namespace
