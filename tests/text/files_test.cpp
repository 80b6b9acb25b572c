/*
 * Exercises folder creation, whole-file reads and writes, and atomic replacement against the real
 * file system. Each test works in its own folder, built before the body and deleted afterwards, so
 * files made by one cannot reach another.
 */
#include "text/files.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace t = tolvane::text;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tolvane-files-" + std::to_string(::getpid()) + "-" +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left, so the test starts from
    // an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FilesTest, MakeDirsCreatesParentsAndAcceptsExisting) {
  auto deep = dir_ / "a" / "b" / "c";
  t::make_dirs(deep);
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_NO_THROW(t::make_dirs(deep));
}

TEST_F(FilesTest, MakeDirsFailsWhereAFileStands) {
  t::write_file(dir_ / "assets", "x");
  EXPECT_ANY_THROW(t::make_dirs(dir_ / "assets"));
  EXPECT_ANY_THROW(t::make_dirs(dir_ / "assets" / "sub"));
}

TEST_F(FilesTest, WriteAndReadBytesExactly) {
  // The explicit length of 6 keeps the NUL inside; built from the literal alone, the string would
  // end after "a".
  std::string bytes("a\0b\r\n\xFF", 6);
  t::write_file(dir_ / "f.bin", bytes);
  EXPECT_EQ(t::read_file(dir_ / "f.bin"), bytes);
  // Five bytes over six: a write that did not truncate would leave the old 0xFF at the end.
  t::write_file(dir_ / "f.bin", "short");
  EXPECT_EQ(t::read_file(dir_ / "f.bin"), "short");
}

TEST_F(FilesTest, WriteIntoMissingFolderNamesTheFile) {
  try {
    t::write_file(dir_ / "missing" / "f.md", "x");
    FAIL() << "expected an error";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("f.md"), std::string::npos);
  }
}

TEST_F(FilesTest, AtomicReplaceSwapsContentAndLeavesNoTemporary) {
  auto dest = dir_ / "out.md";
  auto tmp = dir_ / "out.md.tmp";
  t::write_file(dest, "old");
  t::replace_file_atomically(dest, "new", tmp);
  EXPECT_EQ(t::read_file(dest), "new");
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(FilesTest, AtomicReplaceFailureKeepsOldFileAndRemovesTemporary) {
  auto dest = dir_ / "taken";
  fs::create_directories(dest / "inside");  // a non-empty folder cannot be replaced by a file
  auto tmp = dir_ / "taken.tmp";
  EXPECT_ANY_THROW(t::replace_file_atomically(dest, "new", tmp));
  EXPECT_TRUE(fs::is_directory(dest));
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(FilesTest, AtomicReplaceLeavesAFolderAtTheTemporaryNameAlone) {
  auto dest = dir_ / "out.md";
  auto tmp = dir_ / "out.md.tmp";
  // An empty folder is something fs::remove would delete, so this catches cleanup that removes the
  // temporary name without having created it.
  fs::create_directories(tmp);
  EXPECT_ANY_THROW(t::replace_file_atomically(dest, "new", tmp));
  EXPECT_TRUE(fs::is_directory(tmp));
  EXPECT_FALSE(fs::exists(dest));
}

}  // namespace
