/*
 * Wraps the file calls of Windows and POSIX in one set of functions, most of which return errno
 * values. The functions that open a file turn a raw descriptor into a File, which then owns it: a
 * move hands it on and the destructor closes it. Callers open first, then use write_all or
 * read_some, and call close themselves when they need to know of a late error.
 */
#include "platform/files.hpp"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <random>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/native_path.hpp"

namespace tolvane::platform {

namespace fs = std::filesystem;

// File keeps its descriptor and the constructor that takes one private; as its friend, this struct
// lets the free functions below wrap a raw descriptor and read it back.
struct FileAccess {
  static File adopt(int handle) { return File(handle); }
  static int handle(const File& file) { return file.handle_; }
};

namespace {

int adopt(int fd, File& file) {
  // errno is read at once, before another call can change it. On success the assignment below
  // closes whatever file held before.
  if (fd < 0) return errno;
  file = FileAccess::adopt(fd);
  return 0;
}

#ifdef _WIN32
// The C runtime's descriptors, read and written at most 1 GB a call (its
// counts are unsigned int).
constexpr std::size_t kLargestCall = std::size_t{1} << 30;
int sys_close(int fd) { return ::_close(fd); }
long long sys_write(int fd, const char* bytes, std::size_t size) {
  return ::_write(fd, bytes, static_cast<unsigned>(std::min(size, kLargestCall)));
}
long long sys_read(int fd, char* buffer, std::size_t size) {
  return ::_read(fd, buffer, static_cast<unsigned>(std::min(size, kLargestCall)));
}
#else
int sys_close(int fd) { return ::close(fd); }
long long sys_write(int fd, const char* bytes, std::size_t size) { return ::write(fd, bytes, size); }
long long sys_read(int fd, char* buffer, std::size_t size) { return ::read(fd, buffer, size); }
#endif

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) sys_close(handle_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (handle_ >= 0) sys_close(handle_);
}

int File::close() {
  const int rc = sys_close(handle_);
  // Cleared even when closing failed, so the destructor does not close the same number again,
  // which by then may belong to another file. The File must be open when close is called.
  handle_ = -1;
  return rc == 0 ? 0 : errno;
}

int File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const long long n = sys_write(handle_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing and reports no error could repeat forever, so it becomes EIO. A
    // short write just moves on: after 3 of 5 bytes, the last 2 are sent next.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int File::read_some(char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    const long long n = sys_read(handle_, buffer, size);
    if (n >= 0) {
      // Fewer bytes than asked for is a normal result, so callers read on until got is 0. On an
      // error got keeps its old value.
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

#ifdef _WIN32

namespace {

// Windows gives no error number for what it refuses: the nearest one.
int error_number(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// A name that cannot be queried counts as no link, which lets open_to_overwrite go on and create a
// missing file.
bool is_link(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

int open_crt(const fs::path& path, int flags, File& file) {
  int fd = -1;
  // _O_BINARY keeps line ends as written, _O_NOINHERIT keeps the descriptor from child processes,
  // and _SH_DENYNO lets others open the file meanwhile.
  const errno_t err = ::_wsopen_s(&fd, path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                                  _S_IREAD | _S_IWRITE);
  if (err != 0) return err;
  return adopt(fd, file);
}

void fill(HANDLE handle, FileInfo& info) {
  BY_HANDLE_FILE_INFORMATION about{};
  if (!::GetFileInformationByHandle(handle, &about)) return;
  info.kind = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular;
  info.size = (std::uint64_t{about.nFileSizeHigh} << 32) | about.nFileSizeLow;
  info.device = about.dwVolumeSerialNumber;
  info.id = (std::uint64_t{about.nFileIndexHigh} << 32) | about.nFileIndexLow;
}

}  // namespace

// Windows refuses to make a file whose name is taken, by a link too.
int create_new(const fs::path& path, File& file) { return open_crt(path, _O_WRONLY | _O_CREAT | _O_EXCL, file); }

int open_to_read(const fs::path& path, File& file) { return open_crt(path, _O_RDONLY, file); }

int open_to_overwrite(const fs::path& path, File& file) {
  if (is_link(path)) return ELOOP;
  File opened;
  // Opened without _O_TRUNC, because the number of links is read from the open file and truncating
  // would already have emptied the shared content. The early returns close opened and leave file
  // untouched.
  if (const int error = open_crt(path, _O_WRONLY | _O_CREAT, opened); error != 0) return error;
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(FileAccess::handle(opened)));
  BY_HANDLE_FILE_INFORMATION about{};
  if (::GetFileInformationByHandle(handle, &about) && about.nNumberOfLinks > 1) return EMLINK;
  if (const errno_t error = ::_chsize_s(FileAccess::handle(opened), 0); error != 0) return error;
  file = std::move(opened);
  return 0;
}

int take_standard_output(File& file) {
  // Descriptor 1 must be copied before _dup2 points it at standard error, or the real output would
  // be lost.
  const int fd = ::_dup(1);
  if (fd < 0) return errno;
  file = FileAccess::adopt(fd);
  if (::_dup2(2, 1) < 0) return errno;
  return 0;
}

int standard_input(File& file) {
  const int fd = ::_dup(0);
  if (fd < 0) return errno;
  file = FileAccess::adopt(fd);
  return 0;
}

int info_of(const File& file, FileInfo& info) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(FileAccess::handle(file)));
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
      fill(handle, info);
      return 0;
    // Pipes and devices get only their kind; size, device and id keep what the caller put there.
    case FILE_TYPE_PIPE:
      info.kind = FileKind::pipe;
      return 0;
    case FILE_TYPE_CHAR:
      info.kind = FileKind::device;
      return 0;
    default:
      info.kind = FileKind::other;
      return 0;
  }
}

bool info_of(const fs::path& path, FileInfo& info) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and the handle asks for
  // attributes alone because nothing is read through it.
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  fill(handle, info);
  ::CloseHandle(handle);
  return true;
}

int rename_over(const fs::path& from, const fs::path& to) {
  // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails instead of turning into a
  // copy, which would not be one step.
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : error_number(::GetLastError());
}

void remove_file(const fs::path& path) noexcept { ::DeleteFileW(path.c_str()); }

bool is_disk_full(int error) { return error == ENOSPC; }

std::size_t longest_name(const fs::path&) { return 255; }

// The temporary folder is the user's own on Windows: a new folder in it
// inherits its rights.
int make_private_folder(std::string& pattern) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::string_view kPlaceholder = "XXXXXX";
  if (!std::string_view(pattern).ends_with(kPlaceholder)) return EINVAL;
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // The array has 62 letters and digits plus its closing zero, so sizeof is 63 and the last index
  // to pick is 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Each try overwrites the same last six characters. Only a name already taken leads to another
    // try; other errors end the search.
    for (std::size_t i = pattern.size() - kPlaceholder.size(); i < pattern.size(); ++i)
      pattern[i] = kAlphabet[pick(generator)];
    const fs::path folder(std::u8string(pattern.begin(), pattern.end()));
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return 0;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return error_number(::GetLastError());
  }
  return EEXIST;
}

bool is_own_folder(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

int folder_access(const fs::path& folder, bool) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return error_number(::GetLastError());
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

bool is_program(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && path.extension() == ".exe";
}

#else

namespace {

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISFIFO(mode)) return FileKind::pipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::device;
  if (S_ISSOCK(mode)) return FileKind::socket;
  return FileKind::other;
}

void fill(const struct stat& st, FileInfo& info) {
  info.kind = kind_of(st.st_mode);
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.id = static_cast<std::uint64_t>(st.st_ino);
}

}  // namespace

int create_new(const fs::path& path, File& file) {
  // O_EXCL with O_CREAT makes the check and the creation one step, so no other process can slip a
  // file in between. The umask trims the 0666.
  return adopt(::open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666),
               file);
}

int open_to_read(const fs::path& path, File& file) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer. The flag stays on, so
  // read_some returns EAGAIN when a writer is there but has sent nothing yet.
  return adopt(::open(native_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), file);
}

int open_to_overwrite(const fs::path& path, File& file) {
  File opened;
  if (const int error =
          adopt(::open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644),
                opened);
      error != 0)
    return error;
  struct stat st {};
  if (::fstat(FileAccess::handle(opened), &st) != 0) return errno;
  // Only a regular file is checked for links and emptied; a device such as /dev/null is taken as
  // it is, since ftruncate would fail on it. O_TRUNC is absent above so that a refused file keeps
  // its content.
  if (S_ISREG(st.st_mode)) {
    if (st.st_nlink > 1) return EMLINK;
    if (::ftruncate(FileAccess::handle(opened), 0) != 0) return errno;
  }
  file = std::move(opened);
  return 0;
}

int take_standard_output(File& file) {
  // The copy gets the lowest free number from 3 up, so it cannot land on a standard descriptor
  // that happens to be closed, and it is closed on exec.
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return errno;
  file = FileAccess::adopt(fd);
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return errno;
  return 0;
}

int standard_input(File& file) {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return errno;
  file = FileAccess::adopt(fd);
  return 0;
}

int info_of(const File& file, FileInfo& info) {
  struct stat st {};
  if (::fstat(FileAccess::handle(file), &st) != 0) return errno;
  fill(st, info);
  return 0;
}

bool info_of(const fs::path& path, FileInfo& info) {
  struct stat st {};
  if (::stat(native_path(path).c_str(), &st) != 0) return false;
  fill(st, info);
  return true;
}

int rename_over(const fs::path& from, const fs::path& to) {
  return ::rename(native_path(from).c_str(), native_path(to).c_str()) == 0 ? 0 : errno;
}

void remove_file(const fs::path& path) noexcept { ::unlink(native_path(path).c_str()); }

bool is_disk_full(int error) { return error == ENOSPC || error == EDQUOT; }

std::size_t longest_name(const fs::path& folder) {
  // pathconf gives -1 both for an error and for no fixed limit; 255 is used for either.
  const long n = ::pathconf(folder.empty() ? "." : native_path(folder).c_str(), _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : 255;
}

int make_private_folder(std::string& pattern) {
  return ::mkdtemp(pattern.data()) == nullptr ? errno : 0;
}

bool is_own_folder(const fs::path& path) {
  struct stat st {};
  return ::lstat(native_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

int folder_access(const fs::path& folder, bool write) {
  // Names inside a folder can be reached only with its execute right, so X_OK is asked for in both
  // cases. AT_EACCESS checks the effective ids, where plain access would use the real ones.
  const int mode = (write ? W_OK : R_OK) | X_OK;
  return ::faccessat(AT_FDCWD, native_path(folder).c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

bool is_program(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(native_path(path).c_str(), X_OK) == 0;
}

#endif

}  // namespace tolvane::platform
