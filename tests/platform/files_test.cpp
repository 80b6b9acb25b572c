/*
 * Runs the file operations on a real scratch folder and checks the outcome by reading the disk
 * back. Operations that can fail return 0 or an errno value and hand results out through a
 * reference, while yes-or-no questions return a bool. Several tests place a symbolic link beside
 * its target, because some calls must refuse or replace a link and others follow it. Files are
 * written with write_all and then closed before their content is compared.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/native_path.hpp"
#include "../support/scratch_dir.hpp"
#include "io/disk.hpp"

namespace p = tolvane::platform;
namespace fs = std::filesystem;

namespace {

class PlatformFiles : public ::testing::Test {
 protected:
  tolvane::testing::ScratchDir dir_;
};

std::string read_back(const fs::path& file) { return tolvane::io::read_file(file); }

TEST_F(PlatformFiles, NewFilesAreMadeHereAndNeverThroughALink) {
  const fs::path taken = dir_.write("taken.txt", "old");
  const fs::path target = dir_.write("target.txt", "kept");
  const fs::path link = dir_ / "link.txt";
  fs::create_symlink(target, link);
  p::File file;
  EXPECT_EQ(p::create_new(taken, file), EEXIST);
  // A link counts as a name already taken, whatever it points to. After both failures the file
  // object must still be closed.
  EXPECT_EQ(p::create_new(link, file), EEXIST);
  EXPECT_FALSE(file.is_open());

  const fs::path fresh = dir_ / "ñandú 日本.txt";
  ASSERT_EQ(p::create_new(fresh, file), 0);
  EXPECT_EQ(file.write_all("nuevo"), 0);
  // The result of close is checked too, because the system may report a failed write only at that
  // point.
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(read_back(fresh), "nuevo");
  EXPECT_EQ(read_back(taken), "old");
  EXPECT_EQ(read_back(target), "kept");
}

TEST_F(PlatformFiles, OverwritingRefusesALinkAndEmptiesAFile) {
  const fs::path target = dir_.write("target.txt", "kept");
  const fs::path link = dir_ / "link.txt";
  fs::create_symlink(target, link);
  p::File file;
  // ELOOP is the answer of an open that does not follow links. The target must keep its text, so
  // nothing may be emptied before the link is noticed.
  EXPECT_EQ(p::open_to_overwrite(link, file), ELOOP);
  EXPECT_EQ(read_back(target), "kept");

  ASSERT_EQ(p::open_to_overwrite(target, file), 0);
  EXPECT_EQ(file.write_all("x"), 0);
  EXPECT_EQ(file.close(), 0);
  // The old content is longer than the new, so a file that was not emptied first would read
  // "xept".
  EXPECT_EQ(read_back(target), "x");
}

TEST_F(PlatformFiles, ReadsToTheEndAndTellsWhatAFileIs) {
  // Far larger than the 4096-byte buffer below, so reading it takes at least 49 calls.
  const std::string bytes(200000, 'a');
  const fs::path file = dir_.write("big.txt", bytes);
  p::File in;
  ASSERT_EQ(p::open_to_read(file, in), 0);
  p::FileInfo info;
  ASSERT_EQ(p::info_of(in, info), 0);
  EXPECT_EQ(info.kind, p::FileKind::regular);
  EXPECT_EQ(info.size, bytes.size());
  std::string got;
  char buffer[4096];
  // n starts at 1 only to enter the loop; a read that gives 0 bytes marks the end. Each pass
  // appends just the n bytes received, which may be fewer than the buffer holds.
  for (std::size_t n = 1; n > 0;) {
    ASSERT_EQ(in.read_some(buffer, sizeof buffer, n), 0);
    got.append(buffer, n);
  }
  EXPECT_EQ(got, bytes);

  // The same file under another name is the same file; another is not.
  const fs::path link = dir_ / "link.txt";
  fs::create_symlink(file, link);
  p::FileInfo same, other;
  // Asking by path follows the link, so device and id match those of the file opened above.
  ASSERT_TRUE(p::info_of(link, same));
  EXPECT_EQ(same.device, info.device);
  EXPECT_EQ(same.id, info.id);
  ASSERT_TRUE(p::info_of(dir_.write("other.txt", "b"), other));
  EXPECT_NE(other.id, info.id);
  EXPECT_FALSE(p::info_of(dir_ / "missing", other));

  p::File folder;
  // Opening a folder for reading succeeds, so a caller must look at the kind to tell it from a
  // file.
  ASSERT_EQ(p::open_to_read(dir_.path(), folder), 0);
  ASSERT_EQ(p::info_of(folder, info), 0);
  EXPECT_EQ(info.kind, p::FileKind::directory);
  EXPECT_EQ(p::open_to_read(dir_ / "missing", folder), ENOENT);
}

TEST_F(PlatformFiles, RenamingReplacesALinkRatherThanWritingThroughIt) {
  const fs::path target = dir_.write("target.txt", "kept");
  const fs::path link = dir_ / "link.txt";
  fs::create_symlink(target, link);
  const fs::path temp = dir_.write("temp.txt", "new");
  // Renaming replaces the directory entry, so the link itself gives way to the new file and its
  // old target keeps its text.
  EXPECT_EQ(p::rename_over(temp, link), 0);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(read_back(link), "new");
  EXPECT_EQ(read_back(target), "kept");
  EXPECT_EQ(p::rename_over(dir_ / "missing", link), ENOENT);
  p::remove_file(link);
  EXPECT_FALSE(fs::exists(link));
}

TEST_F(PlatformFiles, PrivateFoldersAreTheOwnersAlone) {
  // The string is both input and output: its final X characters are replaced in place, and it then
  // holds the path of the new folder.
  std::string pattern = tolvane::io::path_text(dir_ / "carpeta-XXXXXX");
  ASSERT_EQ(p::make_private_folder(pattern), 0);
  const fs::path made(pattern);
  EXPECT_NE(made.filename(), "carpeta-XXXXXX");
  // Masking with perms::all leaves out the set-id and sticky bits, so only the access bits of
  // owner, group and others are compared.
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(p::is_own_folder(made));
  EXPECT_EQ(p::folder_access(made, true), 0);

  // A link to a folder is not a folder of ours, nor is a file.
  const fs::path link = dir_ / "link";
  fs::create_directory_symlink(made, link);
  EXPECT_FALSE(p::is_own_folder(link));
  EXPECT_FALSE(p::is_own_folder(dir_.write("file", "x")));
  EXPECT_EQ(p::folder_access(dir_ / "missing", false), ENOENT);

  // Only the last folder is created, so a missing parent is an error.
  std::string bad = tolvane::io::path_text(dir_ / "missing" / "carpeta-XXXXXX");
  EXPECT_EQ(p::make_private_folder(bad), ENOENT);
}

TEST_F(PlatformFiles, NamesAndProgramsAsTheSystemSeesThem) {
  const fs::path file = dir_ / "ñandú.txt";
  EXPECT_EQ(std::string(p::native_path(file).c_str()), tolvane::io::path_text(file));
  EXPECT_TRUE(p::is_disk_full(ENOSPC));
  EXPECT_FALSE(p::is_disk_full(EACCES));
  EXPECT_GE(p::longest_name(dir_.path()), 255u);

  const fs::path script = dir_.write("programa.sh", "#!/bin/sh\n");
  EXPECT_FALSE(p::is_program(script));
  // The add option keeps the permissions already there; the default would replace them all. A
  // folder normally has execute bits too, so the last check shows that they alone do not make a
  // program.
  fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_TRUE(p::is_program(script));
  EXPECT_FALSE(p::is_program(dir_.path()));
}

}  // namespace
