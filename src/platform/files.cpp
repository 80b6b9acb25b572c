#include "platform/files.hpp"

#include <cerrno>

#ifdef _WIN32
#error "platform/files.cpp: the Windows file calls (CreateFileW with CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, MoveFileExW) are not written yet"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/native_path.hpp"

namespace tolvane::platform {

namespace fs = std::filesystem;

struct FileAccess {
  static File adopt(int handle) { return File(handle); }
  static int handle(const File& file) { return file.handle_; }
};

namespace {

int adopt(int fd, File& file) {
  if (fd < 0) return errno;
  file = FileAccess::adopt(fd);
  return 0;
}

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

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (handle_ >= 0) ::close(handle_);
}

int File::close() {
  const int rc = ::close(handle_);
  handle_ = -1;
  return rc == 0 ? 0 : errno;
}

int File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int File::read_some(char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t n = ::read(handle_, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int create_new(const fs::path& path, File& file) {
  return adopt(::open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666),
               file);
}

int open_to_read(const fs::path& path, File& file) {
  return adopt(::open(native_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), file);
}

int open_to_overwrite(const fs::path& path, File& file) {
  return adopt(::open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                      0644),
               file);
}

int take_standard_output(File& file) {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return errno;
  file = FileAccess::adopt(fd);
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return errno;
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
  const int mode = (write ? W_OK : R_OK) | X_OK;
  return ::faccessat(AT_FDCWD, native_path(folder).c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

bool is_program(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(native_path(path).c_str(), X_OK) == 0;
}

}  // namespace tolvane::platform
