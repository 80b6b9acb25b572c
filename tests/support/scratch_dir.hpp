// A fresh folder per test under the temporary folder, removed afterwards
// (permissions restored first, so a test may leave a read-only folder).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <string_view>
#include <system_error>

#include "io/disk.hpp"

namespace tolvane::testing {

class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "tolvane-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    clear();
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { clear(); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

  // Writes a file (and its folders) below the scratch folder.
  std::filesystem::path write(std::string_view rel, std::string_view bytes) const {
    const auto file = path_ / rel;
    std::filesystem::create_directories(file.parent_path());
    io::write_file(file, bytes);
    return file;
  }

 private:
  void clear() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path_, ec))) return;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }

  std::filesystem::path path_;
};

// The names in a folder (with `recursive`, the paths below it), sorted;
// nothing when it does not exist.
inline std::vector<std::string> listing(const std::filesystem::path& dir, bool recursive = false) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  if (recursive) {
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(io::path_text(it->path().lexically_relative(dir)));
  } else {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(io::path_text(it->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The process id of a process that has ended.
inline pid_t gone_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

}  // namespace tolvane::testing
