/*
 * Checks that an archive's members are listed and read exactly, and that each kind of refusal has
 * its own type. A package that cannot be opened gives ZipError, one that goes over a size limit or
 * shares data between entries gives TooLarge, and a member that does not exist gives an empty
 * optional. A library that cannot be loaded gives neither of those two errors, so it is not
 * mistaken for a bad package. Archives come from fixtures or are written to a scratch directory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../support/scratch_dir.hpp"
#include "../support/zip_writer.hpp"
#include "io/disk.hpp"
#include "io/zip.hpp"
#include "io/zip_library.hpp"
#include "text/limits.hpp"

namespace t = tolvane::io;

namespace {

const std::string kFixtures = std::string(TOLVANE_TEST_DATA) + "/io/fixtures/";

TEST(Zip, ReadsMembersAndTellsMissingFromBroken) {
  t::ZipArchive z(kFixtures + "sample.zip");
  EXPECT_EQ(z.names(), (std::vector<std::string>{"a.txt", "dir/b.xml", "zeros.bin", "broken.xml"}));
  EXPECT_TRUE(z.contains("a.txt"));
  // Names are matched with their case, unlike files on some systems.
  EXPECT_FALSE(z.contains("A.TXT"));
  EXPECT_EQ(z.read("a.txt"), "hola");
  EXPECT_EQ(z.read("missing"), std::nullopt);
  EXPECT_EQ(z.size_of("zeros.bin"), 2u * 1024 * 1024);
}

TEST(Zip, RefusesWhatCannotBeOpened) {
  EXPECT_THROW(t::ZipArchive(kFixtures + "notzip.zip"), t::ZipError);
  EXPECT_THROW(t::ZipArchive(kFixtures + "does-not-exist.zip"), t::ZipError);
  try {
    t::ZipArchive z(kFixtures + "notzip.zip");
  } catch (const t::ZipError& e) {
    EXPECT_NE(std::string(e.what()).find("notzip.zip"), std::string::npos);
  }
}

TEST(Zip, MemberLargerThanTheLimitIsAnError) {
  // The constructor accepts the archive although zeros.bin, at 2 MB, exceeds the 1 MB limit. The
  // limit acts when a member is read, so smaller ones stay readable.
  t::ZipArchive z(kFixtures + "sample.zip", /*max_member_size=*/1024 * 1024);
  // A refusal for size, not damage: readers let it through to fail the file.
  EXPECT_THROW(z.read("zeros.bin"), tolvane::text::TooLarge);
  EXPECT_EQ(z.read("a.txt"), "hola");
}

TEST(Zip, AMemberReadWithALimitIsRefusedBeforeItIsRead) {
  t::ZipArchive z(kFixtures + "sample.zip");
  try {
    z.read("zeros.bin", 1024 * 1024);
    FAIL() << "expected TooLarge";
  } catch (const tolvane::text::TooLarge& e) {
    EXPECT_NE(std::string(e.what()).find("«zeros.bin» pasa de 1 MB"), std::string::npos);
  }
  // The limit is inclusive: "hola" has 4 bytes, so 4 passes and 3 does not. A missing member is
  // still an empty optional, whatever the limit.
  EXPECT_EQ(z.read("a.txt", 4), "hola");
  EXPECT_THROW(z.read("a.txt", 3), tolvane::text::TooLarge);
  EXPECT_EQ(z.read("missing", 3), std::nullopt);
}

TEST(Zip, EntriesThatShareTheirDataAreRefused) {
  tolvane::testing::ScratchDir dir;
  // A single entry shares with nobody, so the same generator must give a readable archive here;
  // with 50 the constructor itself refuses.
  const auto one = dir.write("uno.zip", tolvane::testing::entries_sharing_one_member(1));
  EXPECT_EQ(t::ZipArchive(one).read("m0.txt"), "hola");
  const auto many = dir.write("muchos.zip", tolvane::testing::entries_sharing_one_member(50));
  try {
    t::ZipArchive z(many);
    FAIL() << "expected a refusal";
  } catch (const tolvane::text::TooLarge& e) {
    EXPECT_NE(std::string(e.what()).find("«muchos.zip» tiene entradas que comparten"), std::string::npos);
  }
  // Archives made by a tool, ZIP64 records included, are not taken for it.
  EXPECT_NO_THROW(t::ZipArchive(kFixtures + "sample.zip"));
}

#ifndef _WIN32
// libzip and ISA-L are opened on first use. When one cannot be, the error
// says so and is not a ZipError, which readers would report as a damaged
// package.
TEST(ZipLibrary, AMissingOrForeignLibraryIsNamedNotTakenForDamage) {
  tolvane::testing::ScratchDir dir;
  const std::string not_a_library = t::path_text(dir.write("libzip.so.4", "no es una biblioteca"));
  const auto zip = [](const char* file) { t::open_zip_library(file); };
  const auto isal = [](const char* file) { t::open_inflate_library(file); };
  struct Case {
    std::function<void(const char*)> open;
    std::string file, expected;
  };
  // Each library fails in two ways: a text file the loader rejects, and libc, which loads but
  // lacks the first function looked up.
  const std::vector<Case> cases = {
      {zip, not_a_library, "no se pudo cargar la biblioteca ZIP (" + not_a_library + "): "},
      {zip, "libc.so.6", "la biblioteca ZIP (libc.so.6) no tiene «zip_open»: reinstale Tolvane"},
      {isal, not_a_library,
       "no se pudo cargar la biblioteca de descompresión ISA-L (" + not_a_library + "): "},
      {isal, "libc.so.6",
       "la biblioteca de descompresión ISA-L (libc.so.6) no tiene «isal_inflate_init»: reinstale Tolvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The ZipError handler comes first so that a more general one cannot take such an error and
    // hide the wrong type.
    try {
      c.open(c.file.c_str());
      ADD_FAILURE() << "expected an error";
    } catch (const t::ZipError&) {
      ADD_FAILURE() << "taken for a damaged package";
    } catch (const std::runtime_error& e) {
      // Only part of the message is compared, because the loader's own explanation may follow the
      // colon.
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  // Failed opens by name must not keep the default libraries from loading.
  EXPECT_NO_THROW(t::zip_library());
  EXPECT_NO_THROW(t::inflate_library());
}
#endif

}  // namespace
