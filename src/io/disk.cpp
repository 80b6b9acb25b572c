#include "io/disk.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "text/unicode.hpp"

namespace tolvane::io {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int err, const std::string& what, const fs::path& p) {
  throw std::system_error(err, std::generic_category(), what + " «" + path_text(p) + "»");
}

[[noreturn]] void fail_write(int err, const std::string& what, const fs::path& p) {
  throw WriteError(err, std::generic_category(), what + " «" + path_text(p) + "»");
}

// What the program made in the temporary folder and beside its results, and
// has not removed or renamed yet.
struct Made {
  std::mutex mutex;
  std::set<fs::path> files;    // temporary files of write_file
  std::set<fs::path> folders;  // private folders
  bool forbidden = false;
};

// Never destroyed: a thread still running while the program ends may reach
// it late.
Made& made() {
  static auto* m = new Made;
  return *m;
}

// Letters for unique names, drawn from a generator seeded once per thread
// from the system's randomness.
std::string unique_letters(std::size_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += kAlphabet[pick(generator)];
  return out;
}

constexpr std::size_t kUniqueLetters = 6;

[[noreturn]] void fail_forbidden(const fs::path& where) {
  fail_write(ECANCELED, "la conversión se interrumpió antes de escribir", where);
}

// Creates a new temporary file for `file` beside it, exclusively and never
// through a link, and records it. Returns it and its path.
platform::File create_temporary(const fs::path& file, fs::path& temp) {
  const fs::path dir = file.parent_path();
  const std::string name = path_text(file.filename());
  const std::size_t name_max = platform::longest_name(dir);
  Made& m = made();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = dir / fs::path(temporary_name(name, unique_letters(kUniqueLetters), name_max));
    const std::lock_guard lock(m.mutex);
    if (m.forbidden) fail_forbidden(file);
    platform::File created;
    const int err = platform::create_new(temp, created);
    if (err == 0) {
      m.files.insert(temp);
      return created;
    }
    if (err != EEXIST) fail_write(err, "no se pudo crear un archivo temporal en", dir.empty() ? "." : dir);
  }
  fail_write(EEXIST, "no se pudo crear un archivo temporal en", dir.empty() ? "." : dir);
}

// A new temporary file for `file`, removed when the object goes unless it
// was put in place.
class Temporary {
 public:
  explicit Temporary(const fs::path& file) : file_(create_temporary(file, path_)) {}
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() {
    if (placed_) return;
    Made& m = made();
    const std::lock_guard lock(m.mutex);
    platform::remove_file(path_);
    m.files.erase(path_);
  }
  platform::File& file() { return file_; }

  // Closes it and renames it over `file`, atomically on one disk: a link or
  // a file at `file` is replaced, not written through. Returns 0 or the
  // error.
  int place(const fs::path& file) {
    if (const int err = file_.close(); err != 0) return err;
    Made& m = made();
    const std::lock_guard lock(m.mutex);
    if (const int err = platform::rename_over(path_, file); err != 0) return err;
    m.files.erase(path_);
    placed_ = true;
    return 0;
  }

 private:
  fs::path path_;
  platform::File file_;
  bool placed_ = false;
};

void write_all(platform::File& out, std::string_view bytes, const fs::path& file) {
  if (const int err = out.write_all(bytes); err != 0) fail_write(err, "no se pudo escribir", file);
}

// Reads what is left of `in` to its end, a chunk at a time.
template <class Take>
void read_chunks(platform::File& in, const fs::path& file, Take&& take) {
  char buf[1 << 16];
  for (;;) {
    std::size_t n = 0;
    if (const int err = in.read_some(buf, sizeof buf, n); err != 0) fail(err, "no se pudo leer", file);
    if (n == 0) return;
    take(std::string_view(buf, n));
  }
}

// What a file that is not a regular one is, for messages.
const char* kind_of(platform::FileKind kind) {
  switch (kind) {
    case platform::FileKind::directory:
      return "es una carpeta";
    case platform::FileKind::pipe:
      return "es una tubería (FIFO)";
    case platform::FileKind::device:
      return "es un dispositivo";
    case platform::FileKind::socket:
      return "es un socket";
    case platform::FileKind::regular:
    case platform::FileKind::other:
      break;
  }
  return "es un archivo especial";
}

// Opens `file` for reading without ever waiting on it (a FIFO with no
// writer would block the open itself) and checks that it is a regular file.
// `info` is what it is.
platform::File open_regular(const fs::path& file, platform::FileInfo& info) {
  platform::File in;
  if (const int err = platform::open_to_read(file, in); err != 0) fail(err, "no se pudo abrir", file);
  if (const int err = platform::info_of(in, info); err != 0) fail(err, "no se pudo leer", file);
  if (info.kind != platform::FileKind::regular)
    throw std::runtime_error("no se puede leer «" + path_text(file) + "»: " + kind_of(info.kind) +
                             ", no un archivo");
  return in;
}

platform::File open_regular(const fs::path& file) {
  platform::FileInfo info;
  return open_regular(file, info);
}

// "tolvane-<kind>-<pid>-<letters>": the process id, or 0 for any other name.
platform::ProcessId owner_of_private_name(std::string_view name) {
  constexpr std::string_view kPrefix = "tolvane-";
  if (!name.starts_with(kPrefix)) return 0;
  name.remove_prefix(kPrefix.size());
  std::size_t i = 0;
  while (i < name.size() && name[i] >= 'a' && name[i] <= 'z') ++i;
  if (i == 0 || i >= name.size() || name[i] != '-') return 0;
  name.remove_prefix(i + 1);
  long long pid = 0;
  i = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 10) pid = pid * 10 + (name[i++] - '0');
  if (i == 0 || i >= name.size() || name[i] != '-' || name.size() - i - 1 != kUniqueLetters) return 0;
  if (pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<platform::ProcessId>(pid);
}

}  // namespace

std::string path_text(const fs::path& p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

void make_dirs(const fs::path& dir) {
  if (dir.empty()) return;
  fs::create_directories(dir);
  if (!fs::is_directory(dir)) fail(ENOTDIR, "no se pudo crear la carpeta", dir);
}

std::string temporary_name(std::string_view name, std::string_view unique, std::size_t name_max) {
  const std::size_t added = 1 + unique.size() + 4;  // "." unique ".tmp"
  std::string_view kept = name;
  if (kept.size() + added > name_max) {
    // Cut between characters, never inside one.
    std::size_t cut = name_max > added ? name_max - added : 0;
    while (cut > 0 && cut < kept.size() && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    kept = kept.substr(0, cut);
  }
  std::string out(kept);
  out += '.';
  out += unique;
  out += ".tmp";
  return out;
}

void write_file(const fs::path& file, std::string_view bytes) {
  write_file(file, std::initializer_list<std::string_view>{bytes});
}

void write_file(const fs::path& file, std::initializer_list<std::string_view> pieces) {
  Temporary temp(file);
  for (std::string_view bytes : pieces) write_all(temp.file(), bytes, file);
  if (const int err = temp.place(file); err != 0)
    fail_write(err,
               err == EIO || platform::is_disk_full(err) ? "no se pudo escribir" : "no se pudo poner el resultado en",
               file);
}

void check_regular_file(const fs::path& file) { open_regular(file); }

std::string read_file(const fs::path& file) {
  platform::FileInfo info;
  platform::File in = open_regular(file, info);
  std::string out;
  // Sized once from the file's length: growing a large file's text step by
  // step would copy it several times and briefly hold it twice.
  if (info.size > 0 && static_cast<std::uintmax_t>(info.size) < out.max_size())
    out.reserve(static_cast<std::size_t>(info.size));
  read_chunks(in, file, [&](std::string_view chunk) { out.append(chunk); });
  return out;
}

void copy_file(const fs::path& source, const fs::path& copy, const fs::path& shown_folder) {
  platform::File in = open_regular(source);
  Temporary temp(copy);
  const std::string what = "no se pudo copiar «" + path_text(source.filename()) + "» a la carpeta";
  read_chunks(in, source, [&](std::string_view chunk) {
    try {
      write_all(temp.file(), chunk, copy);
    } catch (const WriteError& e) {
      fail_write(e.code().value(), what, shown_folder);
    }
  });
  if (const int err = temp.place(copy); err != 0) fail_write(err, what, shown_folder);
}

PrivateFolder::PrivateFolder(std::string_view kind) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) fail_write(ec.value(), "no se pudo usar la carpeta temporal", base);
  std::string pattern = path_text(
      base / ("tolvane-" + std::string(kind) + "-" + std::to_string(platform::current_process()) + "-XXXXXX"));
  Made& m = made();
  const std::lock_guard lock(m.mutex);
  if (m.forbidden) fail_forbidden(base);
  // mkdtemp makes the folder readable by its owner only, in one step.
  if (const int err = platform::make_private_folder(pattern); err != 0)
    fail_write(err, "no se pudo crear una carpeta en la carpeta temporal", base);
  path_ = pattern;
  m.folders.insert(path_);
}

PrivateFolder::~PrivateFolder() {
  // Removed under the lock: a program ending in a hurry on another thread
  // must not end while the folder is half removed.
  Made& m = made();
  const std::lock_guard lock(m.mutex);
  m.folders.erase(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void remove_temporaries() noexcept {
  Made& m = made();
  const std::lock_guard lock(m.mutex);
  for (const auto& file : m.files) platform::remove_file(file);
  m.files.clear();
  for (const auto& folder : m.folders) {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
}

void forbid_new_temporaries() noexcept {
  Made& m = made();
  const std::lock_guard lock(m.mutex);
  m.forbidden = true;
}

int remove_stale_private_folders(const fs::path& temp_dir) noexcept {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(temp_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const platform::ProcessId pid = owner_of_private_name(path_text(it->path().filename()));
    if (pid == 0 || pid == platform::current_process()) continue;
    if (!platform::is_own_folder(it->path())) continue;
    // A process that still exists, or one we may not even ask about, keeps
    // its folder.
    if (!platform::process_gone(pid)) continue;
    std::error_code remove_error;
    fs::remove_all(it->path(), remove_error);
    if (!remove_error) ++removed;
  }
  return removed;
}

}  // namespace tolvane::io
