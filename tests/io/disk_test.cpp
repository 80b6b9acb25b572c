/*
 * Exercises the disk helpers against the real file system: making folders, writing, reading and
 * copying files, choosing temporary names, and clearing away private folders. Most tests work in a
 * folder of their own that the fixture makes and deletes, build a starting state there, call one
 * helper, and then check both the result and what is left in the folder. That second check,
 * through listing(), is what shows up a forgotten temporary file. Failures are checked by their
 * message as well as their type, since the text must name the folder or file concerned.
 */
#include "io/disk.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "../support/scratch_dir.hpp"

namespace t = tolvane::io;
using tolvane::testing::gone_pid;
using tolvane::testing::listing;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  // The process id and the test name keep tests that run at the same time apart. Process ids are
  // reused, so a folder left by a run that died is removed first; otherwise its files would appear
  // in the listings.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tolvane-files-" + std::to_string(::getpid()) + "-" +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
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

// Two different failures: in the first the path itself is a file, in the second a file stands
// where a parent folder is needed.
TEST_F(FilesTest, MakeDirsFailsWhereAFileStands) {
  t::write_file(dir_ / "assets", "x");
  EXPECT_ANY_THROW(t::make_dirs(dir_ / "assets"));
  EXPECT_ANY_THROW(t::make_dirs(dir_ / "assets" / "sub"));
}

TEST_F(FilesTest, WriteAndReadBytesExactly) {
  // The length is given because the constructor would otherwise stop at the zero byte and keep
  // only "a". The six bytes also include a CR LF pair and 0xFF, which text translation or a UTF-8
  // check would alter or refuse.
  std::string bytes("a\0b\r\n\xFF", 6);
  t::write_file(dir_ / "f.bin", bytes);
  EXPECT_EQ(t::read_file(dir_ / "f.bin"), bytes);
  // Shorter than what it replaces, so any bytes left from the old content would show.
  t::write_file(dir_ / "f.bin", "short");
  EXPECT_EQ(t::read_file(dir_ / "f.bin"), "short");
}

TEST_F(FilesTest, WriteIntoMissingFolderNamesTheFolder) {
  try {
    t::write_file(dir_ / "missing" / "f.md", "x");
    FAIL() << "expected an error";
  } catch (const t::WriteError& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find("«" + t::path_text(dir_ / "missing") + "»"), std::string::npos)
        << e.what();
  }
}

TEST_F(FilesTest, WriteReplacesAndLeavesNothingElse) {
  t::write_file(dir_ / "out.md", "old");
  t::write_file(dir_ / "out.md", "new");
  EXPECT_EQ(t::read_file(dir_ / "out.md"), "new");
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{"out.md"}));
}

TEST_F(FilesTest, APlantedLinkIsReplacedNotWrittenThrough) {
  const auto victim = dir_ / "victima.txt";
  t::write_file(victim, "intacto");
  // At the final name, and at the name a fixed temporary name would take.
  fs::create_symlink(victim, dir_ / "informe.md");
  fs::create_symlink(victim, dir_ / "informe.md.tmp");
  t::write_file(dir_ / "informe.md", "resultado");
  EXPECT_EQ(t::read_file(victim), "intacto");
  EXPECT_FALSE(fs::is_symlink(dir_ / "informe.md"));
  EXPECT_EQ(t::read_file(dir_ / "informe.md"), "resultado");
  EXPECT_TRUE(fs::is_symlink(dir_ / "informe.md.tmp"));  // not ours: left alone
}

TEST_F(FilesTest, AFailedReplaceKeepsTheOldAndLeavesNoTemporary) {
  fs::create_directories(dir_ / "taken" / "inside");  // a non-empty folder cannot be replaced by a file
  // The target is a folder with something in it, so the write can only fail at the last step,
  // after the new content has been prepared; the listing then proves that the prepared file was
  // removed.
  EXPECT_THROW(t::write_file(dir_ / "taken", "new"), t::WriteError);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inside"));
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{"taken"}));
}

// The ending ".XXXXXX.tmp" takes 11 bytes, so with a limit of 255 the name keeps at most 244. In
// the last case 1 + 121 × 2 = 243 bytes are kept, because one more "é" would make 245. The limit
// counts bytes, not characters.
TEST(TemporaryName, NeverLongerThanTheFolderAllowsAndNeverCutInsideACharacter) {
  struct Case {
    std::string name;
    std::size_t name_max;
    std::string expected;
  } cases[] = {
      {"informe.md", 255, "informe.md.XXXXXX.tmp"},
      {std::string(244, 'a'), 255, std::string(244, 'a') + ".XXXXXX.tmp"},  // just fits
      {std::string(252, 'a') + ".md", 255, std::string(244, 'a') + ".XXXXXX.tmp"},
      // "é" is two bytes: a cut at 244 would split the last one.
      {std::string(1, 'a') + [] { std::string s; for (int i = 0; i < 125; ++i) s += "é"; return s; }() + ".md",
       255, std::string(1, 'a') + [] { std::string s; for (int i = 0; i < 121; ++i) s += "é"; return s; }() +
                ".XXXXXX.tmp"},
  };
  for (const auto& c : cases) {
    const std::string temp = t::temporary_name(c.name, "XXXXXX", c.name_max);
    EXPECT_EQ(temp, c.expected) << c.name.size();
    EXPECT_LE(temp.size(), c.name_max);
  }
}

TEST_F(FilesTest, ANameAsLongAsTheFolderAllowsIsWritten) {
  // 252 + 3 = 255 bytes, the longest name common Linux file systems take. Adding a temporary
  // ending to the whole name would exceed it, so this passes only if the temporary name is
  // shortened while the final one stays complete.
  const std::string name = std::string(252, 'n') + ".md";
  t::write_file(dir_ / name, "largo");
  EXPECT_EQ(t::read_file(dir_ / name), "largo");
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{name}));
}

TEST_F(FilesTest, OnlyRegularFilesAreReadAndNothingWaits) {
  // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test
  // instead of failing it; the devices listed below would supply bytes without end.
  ASSERT_EQ(::mkfifo((dir_ / "tuberia.txt").c_str(), 0600), 0);
  fs::create_directory(dir_ / "carpeta.txt");
  const std::pair<fs::path, std::string> cases[] = {
      {dir_ / "tuberia.txt", "es una tubería (FIFO)"},
      {"/dev/zero", "es un dispositivo"},
      {"/dev/urandom", "es un dispositivo"},
      {dir_ / "carpeta.txt", "es una carpeta"},
  };
  for (const auto& [path, kind] : cases) {
    try {
      t::read_file(path);
      ADD_FAILURE() << "read " << path;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "no se puede leer «" + t::path_text(path) + "»: " + kind + ", no un archivo");
    }
    EXPECT_ANY_THROW(t::check_regular_file(path));
  }
  // A link to a regular file is the file.
  t::write_file(dir_ / "real.txt", "texto");
  fs::create_symlink(dir_ / "real.txt", dir_ / "enlace.txt");
  EXPECT_EQ(t::read_file(dir_ / "enlace.txt"), "texto");
}

TEST_F(FilesTest, CopyNamesTheFolderItCouldNotWriteTo) {
  t::write_file(dir_ / "a.doc", std::string(100000, 'x'));
  t::copy_file(dir_ / "a.doc", dir_ / "copia.doc", "/tmp");
  EXPECT_EQ(t::read_file(dir_ / "copia.doc"), std::string(100000, 'x'));
  try {
    // The third argument is the folder the error must name.
    t::copy_file(dir_ / "a.doc", dir_ / "no_hay" / "copia.doc", dir_ / "no_hay");
    FAIL() << "copied into a missing folder";
  } catch (const t::WriteError& e) {
    EXPECT_NE(std::string(e.what()).find("«" + t::path_text(dir_ / "no_hay") + "»"), std::string::npos) << e.what();
  }
  EXPECT_THROW(t::copy_file("/dev/zero", dir_ / "cero.doc", "/tmp"), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir_ / "cero.doc"));
}

TEST_F(FilesTest, OnlyTheFoldersOfProcessesThatAreGoneAreRemoved) {
  // The id of a process that no longer exists, which is what makes a folder stale; the names below
  // differ from a removable one in one respect each.
  const std::string dead = std::to_string(gone_pid());
  const std::string mine = std::to_string(::getpid());
  const std::vector<std::string> kept = {
      "tolvane-office-" + mine + "-abcDEF",  // this process's own
      "tolvane-zip-1-abcDEF",                // a process that exists
      "tolvane-" + dead + "-Suite-Test",     // not a private folder's name
      "tolvane-office-" + dead + "-abc",     // nor this
      "otro-office-" + dead + "-abcDEF",
  };
  for (const auto& name : kept) fs::create_directories(dir_ / name);
  fs::create_directories(dir_ / ("tolvane-office-" + dead + "-abcDEF") / "perfil");
  fs::create_directories(dir_ / ("tolvane-zip-" + dead + "-Zx09Ab"));
  t::write_file(dir_ / ("tolvane-zip-" + dead + "-Zx09Ab") / "m1.csv", "x");
  t::write_file(dir_ / ("tolvane-zip-" + dead + "-ffffff"), "a file, not a folder");
  // Two folders go, one holding a subfolder and the other a file, so removal has to be recursive.
  // The plain file stays although its name fits the pattern.
  EXPECT_EQ(t::remove_stale_private_folders(dir_), 2);
  std::vector<std::string> expected = kept;
  expected.push_back("tolvane-zip-" + dead + "-ffffff");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(dir_), expected);
}

TEST(PrivateFolder, NamedForItsProcessAndRemovedWhenItGoesOrInAHurry) {
  fs::path first;
  {
    t::PrivateFolder folder("prueba");
    first = folder.path();
    // rfind with position 0 looks only at the start, so a result of 0 means the name begins with
    // this text.
    EXPECT_EQ(t::path_text(first.filename()).rfind("tolvane-prueba-" + std::to_string(::getpid()) + "-", 0), 0u);
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
    t::write_file(first / "dentro.txt", "x");
  }
  EXPECT_FALSE(fs::exists(first));
  t::PrivateFolder folder("prueba");
  t::write_file(folder.path() / "dentro.txt", "x");
  // Called while the object is still alive, so its destructor later runs with the folder already
  // gone and must cope with that.
  t::remove_temporaries();
  EXPECT_FALSE(fs::exists(folder.path()));
}

}  // namespace
