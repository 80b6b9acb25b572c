// Small file-system helpers shared by every producer of files.
//
// Every file the program writes goes through write_file: a new temporary
// file of a unique name, created exclusively (never through a link, never
// shared with another run writing into the same folder), renamed over the
// destination once it is whole. The temporary files and private folders
// that exist at a given moment are known here, so that a program ending in
// a hurry (an interrupt) can take them along.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

namespace tolvane::io {

// A failure to write where the output goes (no room, no right to write, a
// folder in the way), as opposed to a failure to read what is converted:
// converting the same file another way cannot help with it.
class WriteError : public std::system_error {
 public:
  using std::system_error::system_error;
};

// Creates a folder and any missing parents; an existing folder is fine.
// Throws std::filesystem::filesystem_error (for example when a file stands
// where a folder should be).
void make_dirs(const std::filesystem::path& dir);

// Writes the bytes as `file`: into a new temporary file beside it, then
// renamed over it, so a reader sees either the old file or the new one,
// never half of it. A link standing at `file` is replaced, never written
// through. On failure nothing new is left behind and WriteError, naming
// `file` (or its folder when no temporary file could be made there),
// propagates.
void write_file(const std::filesystem::path& file, std::string_view bytes);
// The same, with the file's bytes given as pieces written one after the
// other, so a large text need not be joined to a heading first.
void write_file(const std::filesystem::path& file, std::initializer_list<std::string_view> pieces);

// The temporary name write_file uses for a file named `name`, with
// `unique` (a few letters) telling it apart: the name, ".", unique and
// ".tmp" — never a result's name — cut at the front of the name (between
// characters) when that would pass `name_max` bytes, so that a name that
// fits its folder always has a temporary name that fits too.
std::string temporary_name(std::string_view name, std::string_view unique, std::size_t name_max);

// Reads a whole file as bytes. Only a regular file is read: a device, a pipe
// or a socket fails at once (without waiting on it) with a message that
// says what it is. Throws std::system_error naming the file.
std::string read_file(const std::filesystem::path& file);

// Fails, as read_file does, unless `file` can be opened for reading and is a
// regular file. Never blocks, whatever stands at the path.
void check_regular_file(const std::filesystem::path& file);

// Copies a regular file to `copy`, a new file (an existing one is
// replaced, never written through). A failure to read names `source`; a
// failure to write is a WriteError that names `shown_folder`, the folder a
// user knows (the temporary folder rather than a private one inside it).
// Nothing is left at `copy` on failure.
void copy_file(const std::filesystem::path& source, const std::filesystem::path& copy,
               const std::filesystem::path& shown_folder);

// A path as UTF-8 text, for messages.
std::string path_text(const std::filesystem::path& p);

// A folder of this process's own in the temporary folder, readable by its
// owner only, removed with all it holds when the object goes. Its name,
// "tolvane-<kind>-<process id>-<6 letters>", lets a later start tell that
// the process that made it is gone (remove_stale_private_folders).
class PrivateFolder {
 public:
  // Throws WriteError naming the temporary folder when it cannot be made.
  explicit PrivateFolder(std::string_view kind);
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Removes every temporary file of write_file and every private folder that
// exists now. For a program about to end in a hurry; safe from any thread,
// not from a signal handler.
void remove_temporaries() noexcept;

// From now on, write_file and PrivateFolder refuse to make anything: what
// remove_temporaries removed stays removed while the program ends.
void forbid_new_temporaries() noexcept;

// Removes the private folders in `temp_dir` whose process is gone (killed
// before it could remove them), owned by this user. Returns how many.
int remove_stale_private_folders(const std::filesystem::path& temp_dir) noexcept;

}  // namespace tolvane::io
