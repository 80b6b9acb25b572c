// The helper libraries are found beside the program that loads them (here
// the test program: build/tests/../lib) and hand over what they carry.
#include "general/services/helpers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using tolvane::general::HelperEntry;
using tolvane::general::load_helper;
using ::testing::AllOf;
using ::testing::HasSubstr;

TEST(HelperLibraries, EachHandsOverWhatItCarries) {
  struct Case {
    const char* name;
    bool recogniser;
    bool formula_scan;
  };
  for (const Case c : {Case{"pictures", true, false}, Case{"sound", false, false}, Case{"ole", false, true}}) {
    SCOPED_TRACE(c.name);
    const HelperEntry& entry = load_helper(c.name);
    EXPECT_EQ(entry.version, tolvane::general::kHelperVersion);
    EXPECT_NE(entry.read, nullptr);
    EXPECT_EQ(entry.new_ocr != nullptr, c.recogniser);
    EXPECT_EQ(entry.workbook_has_formulas != nullptr, c.formula_scan);
    // Loaded once: the second call hands back the same entry.
    EXPECT_EQ(&load_helper(c.name), &entry);
  }
}

TEST(HelperLibraries, AMissingOneIsNamedInTheMessage) {
  try {
    load_helper("inexistente");
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), AllOf(HasSubstr("falta la biblioteca auxiliar"), HasSubstr("libtolvane-inexistente.so"),
                                HasSubstr("reinstale Tolvane")));
  }
}

TEST(HelperLibraries, ADamagedOneIsRefusedWithTheReason) {
  // Where the helpers of this test program are looked for.
  const auto lib = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib";
  const auto file = lib / "libtolvane-danada.so";
  std::ofstream(file) << "no es una biblioteca";
  try {
    load_helper("danada");
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), AllOf(HasSubstr("no se pudo cargar la biblioteca auxiliar"),
                                HasSubstr("libtolvane-danada.so"), HasSubstr("reinstale Tolvane")));
  }
  std::filesystem::remove(file);
}

}  // namespace
