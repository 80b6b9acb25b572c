// Files as the system gives them: an owned handle, exclusive creation that
// never follows a link, reads that never wait on a pipe, renames and
// removals. Every function reports failure as an error number of
// std::generic_category (0 for success); the wording of the failure is the
// caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane::platform {

// An open file, closed on every path.
class File {
 public:
  File() = default;
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return handle_ >= 0; }
  // Closes now, returning the error that a late write may only show here.
  int close();

  // Writes every byte, going on after an interrupted call.
  int write_all(std::string_view bytes);
  // Reads at most `size` bytes into `buffer`; `got` is 0 at the end.
  int read_some(char* buffer, std::size_t size, std::size_t& got);

 private:
  friend struct FileAccess;
  explicit File(int handle) : handle_(handle) {}
  int handle_ = -1;
};

enum class FileKind { regular, directory, pipe, device, socket, other };

// What an open file is, and its length when it is a regular one.
struct FileInfo {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  // Which file it is on its disk, to compare with another name; 0 when
  // unknown.
  std::uint64_t device = 0;
  std::uint64_t id = 0;
};

// A new file for writing, made here and now: fails with EEXIST when the
// name is taken, by a link too.
int create_new(const std::filesystem::path& path, File& file);
// For reading, without waiting on a pipe that no one writes to.
int open_to_read(const std::filesystem::path& path, File& file);
// For writing from its start: made when missing, emptied when it exists,
// refused (ELOOP) when the name is a symbolic link, and refused (EMLINK),
// before anything is emptied, when the file has other names too: a hard
// link would carry what is written to whatever file it shares.
int open_to_overwrite(const std::filesystem::path& path, File& file);
// This process's standard output, taken over by `file`, while standard
// output itself goes to standard error from now on.
int take_standard_output(File& file);
// This process's standard input, for reading as it comes (a pipe is waited
// on: that is what it is given for).
int standard_input(File& file);

int info_of(const File& file, FileInfo& info);
// The same for a name, following links; false when there is nothing there.
bool info_of(const std::filesystem::path& path, FileInfo& info);

// Renames over whatever `to` is, a link included, in one step on one disk.
int rename_over(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file (never a folder); for cleaning up, so no error is given.
void remove_file(const std::filesystem::path& path) noexcept;

// Whether an error number says the disk (or the user's share of it) is full.
bool is_disk_full(int error);

// The longest file name the folder takes, in bytes.
std::size_t longest_name(const std::filesystem::path& folder);

// A new folder named `pattern` with its trailing "XXXXXX" made unique,
// readable by its owner only, made in one step. `pattern` becomes its name.
int make_private_folder(std::string& pattern);
// Whether `path` itself (not what a link there leads to) is a folder that
// belongs to the user this process runs as.
bool is_own_folder(const std::filesystem::path& path);

// Whether this process may list and enter (`write` false) or add files to
// (`write` true) the folder, by its effective rights. 0 or the reason.
int folder_access(const std::filesystem::path& folder, bool write);
// Whether the file is a program this process may run.
bool is_program(const std::filesystem::path& path);

}  // namespace tolvane::platform
