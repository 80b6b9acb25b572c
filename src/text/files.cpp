#include "text/files.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace tolvane::text {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void fail(int err, const std::string& what, const fs::path& p) {
  throw std::system_error(err, std::generic_category(), what + " «" + path_text(p) + "»");
}

}  // namespace

std::string path_text(const fs::path& p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

void make_dirs(const fs::path& dir) {
  if (dir.empty()) return;
  fs::create_directories(dir);
  if (!fs::is_directory(dir))
    fail(ENOTDIR, "no se pudo crear la carpeta", dir);
}

void write_file(const fs::path& file, std::string_view bytes) {
  errno = 0;
  FilePtr f(std::fopen(file.c_str(), "wb"));
  if (!f) fail(errno ? errno : EIO, "no se pudo abrir para escribir", file);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
    fail(errno ? errno : EIO, "no se pudo escribir", file);
  if (std::fflush(f.get()) != 0) fail(errno ? errno : EIO, "no se pudo escribir", file);
  std::FILE* raw = f.release();
  if (std::fclose(raw) != 0) fail(errno ? errno : EIO, "no se pudo cerrar", file);
}

std::string read_file(const fs::path& file) {
  errno = 0;
  FilePtr f(std::fopen(file.c_str(), "rb"));
  if (!f) fail(errno ? errno : EIO, "no se pudo abrir", file);
  std::string out;
  // Sized once from the file's length: growing a large file's text step by
  // step would copy it several times and briefly hold it twice.
  std::error_code size_error;
  const auto size = fs::file_size(file, size_error);
  if (!size_error && size < out.max_size()) out.reserve(static_cast<std::size_t>(size));
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
  if (std::ferror(f.get())) fail(errno ? errno : EIO, "no se pudo leer", file);
  return out;
}

void replace_file_atomically(const fs::path& dest, std::string_view bytes, const fs::path& tmp) {
  try {
    write_file(tmp, bytes);
    fs::rename(tmp, dest);
  } catch (...) {
    // Remove what the failed write left, but never a folder that happened
    // to stand at the temporary name: it is not ours.
    std::error_code ignored;
    if (!fs::is_directory(fs::symlink_status(tmp, ignored))) fs::remove(tmp, ignored);
    throw;
  }
}

}  // namespace tolvane::text
