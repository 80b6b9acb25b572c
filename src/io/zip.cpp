#include "io/zip.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "platform/native_path.hpp"
#include "io/disk.hpp"
#include "io/library_errors.hpp"
#include "text/limits.hpp"
#include "io/zip_library.hpp"

namespace tolvane::io {

namespace {

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_library().discard(z); }  // read-only: nothing to write back
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_library().fclose(f); }
};

std::string member_error(std::string_view name, std::string_view why) {
  return "no se pudo leer «" + std::string(name) + "» dentro del paquete: " + std::string(why);
}

std::string too_large(std::string_view name, std::uint64_t limit) {
  return "«" + std::string(name) + "» pasa de " + std::to_string(limit >> 20) +
         " MB descomprimido, más de lo que se puede leer de una vez, y no se leyó";
}

std::uint64_t le(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Whether two members of the central directory share bytes of the file: an
// archive made by any tool lays its members one after another, while one
// built to multiply a single compressed member ("many entries, one
// member") points many entries at the same bytes. Read from the file's own
// central directory, since libzip does not tell where members start; a
// directory it cannot make sense of is left to libzip.
bool members_overlap(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const auto file_size = static_cast<std::uint64_t>(in.tellg());
  const std::uint64_t tail = std::min<std::uint64_t>(file_size, 65535 + 22);
  std::vector<unsigned char> end(tail);
  in.seekg(static_cast<std::streamoff>(file_size - tail));
  if (!in.read(reinterpret_cast<char*>(end.data()), static_cast<std::streamsize>(tail))) return false;
  std::size_t at = std::string::npos;
  for (std::size_t i = tail >= 22 ? tail - 22 + 1 : 0; i-- > 0;)
    if (le(&end[i], 4) == 0x06054b50) {
      at = i;
      break;
    }
  if (at == std::string::npos) return false;
  std::uint64_t entries = le(&end[at + 10], 2), cd_size = le(&end[at + 12], 4), cd_offset = le(&end[at + 16], 4);
  if ((entries == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) && at >= 20 &&
      le(&end[at - 20], 4) == 0x07064b50) {
    unsigned char rec[56];
    in.seekg(static_cast<std::streamoff>(le(&end[at - 20 + 8], 8)));
    if (!in.read(reinterpret_cast<char*>(rec), sizeof rec) || le(rec, 4) != 0x06064b50) return false;
    entries = le(rec + 32, 8);
    cd_size = le(rec + 40, 8);
    cd_offset = le(rec + 48, 8);
  }
  if (cd_size > file_size || cd_offset > file_size - cd_size || cd_size > (256u << 20)) return false;
  std::vector<unsigned char> cd(static_cast<std::size_t>(cd_size));
  in.seekg(static_cast<std::streamoff>(cd_offset));
  if (!in.read(reinterpret_cast<char*>(cd.data()), static_cast<std::streamsize>(cd_size))) return false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // first byte, one past the last
  for (std::size_t p = 0; spans.size() < entries && p + 46 <= cd.size();) {
    if (le(&cd[p], 4) != 0x02014b50) return false;
    std::uint64_t comp = le(&cd[p + 20], 4), size = le(&cd[p + 24], 4), offset = le(&cd[p + 42], 4);
    const std::size_t name_len = le(&cd[p + 28], 2), extra_len = le(&cd[p + 30], 2),
                      comment_len = le(&cd[p + 32], 2);
    if (p + 46 + name_len + extra_len + comment_len > cd.size()) return false;
    // Sizes and offset past 32 bits are in the ZIP64 extra field, in order.
    for (std::size_t x = p + 46 + name_len; x + 4 <= p + 46 + name_len + extra_len;) {
      const std::size_t id = le(&cd[x], 2), len = le(&cd[x + 2], 2);
      if (x + 4 + len > p + 46 + name_len + extra_len) break;
      if (id == 1) {
        std::size_t q = x + 4;
        const auto take = [&](std::uint64_t& v) {
          if (v == 0xFFFFFFFF && q + 8 <= x + 4 + len) {
            v = le(&cd[q], 8);
            q += 8;
          }
        };
        take(size);
        take(comp);
        take(offset);
      }
      x += 4 + len;
    }
    // The local header is at least 30 bytes and repeats the name.
    spans.emplace_back(offset, offset + 30 + name_len + comp);
    p += 46 + name_len + extra_len + comment_len;
  }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].second) return true;
  return false;
}

}  // namespace

struct ZipArchive::Impl {
  std::unique_ptr<zip_t, ArchiveCloser> zip;
  std::uint64_t max_member_size;

  zip_int64_t index_of(std::string_view name) const {
    std::string n(name);
    return zip_library().name_locate(zip.get(), n.c_str(), 0);
  }

  ZipEntry open_index(zip_uint64_t index, std::string_view name) const;
};

namespace {

// A deflated member inflated by ISA-L from its compressed bytes, which
// libzip reads as they are stored. ISA-L's inflate is several times faster
// than zlib's, which libzip uses, and a large worksheet or document spends
// much of its reading time there. When the stream ends, what came out is
// checked as libzip checks it, with libzip's error codes, so that a damaged
// member reads the same either way: its CRC-32 first, then its length
// against the recorded size (which the libzip of Debian 12 leaves alone).
// As with libzip, bytes after the end of the deflate stream are ignored,
// and a stream that stops short simply ends, for those checks to catch.
class Inflater {
 public:
  explicit Inflater(const zip_stat_t& st) : state_(std::make_unique<inflate_state>()), in_(kInput) {
    inflate_library().init(state_.get());
    state_->crc_flag = ISAL_GZIP_NO_HDR;  // raw deflate, with the CRC-32 of what comes out
    if (st.valid & ZIP_STAT_CRC) crc_ = st.crc;
    if (st.valid & ZIP_STAT_SIZE) size_ = st.size;
  }

  // As zip_fread: the bytes made, 0 at the end. Throws ZipError, in
  // libzip's words, for a member that cannot be read or is damaged.
  std::size_t read(zip_file_t* raw, std::string_view name, char* buf, std::size_t n) {
    n = std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max());
    while (!ended_ && n > 0) {
      if (state_->block_state != ISAL_BLOCK_FINISH) {
        if (state_->avail_in == 0 && !input_ended_) {
          const zip_int64_t got = zip_library().fread(raw, in_.data(), in_.size());
          if (got < 0)
            throw ZipError(member_error(name, describe_zip_error(*zip_library().file_get_error(raw))));
          input_ended_ = got == 0;
          state_->next_in = in_.data();
          state_->avail_in = static_cast<std::uint32_t>(got);
        }
        state_->next_out = reinterpret_cast<std::uint8_t*>(buf);
        state_->avail_out = static_cast<std::uint32_t>(n);
        if (inflate_library().inflate(state_.get()) < 0) fail(name, ZIP_ER_ZLIB);
        const std::size_t made = n - state_->avail_out;
        made_ += made;
        if (made > 0) return made;
        // Nothing made: more input is needed, unless there is none left.
        if (state_->block_state != ISAL_BLOCK_FINISH && !input_ended_) continue;
      }
      ended_ = true;
      if (crc_ && state_->crc != *crc_) fail(name, ZIP_ER_CRC);
      if (size_ && made_ != *size_) fail(name, ZIP_ER_INCONS);
    }
    return 0;
  }

 private:
  static constexpr std::size_t kInput = 128 * 1024;

  [[noreturn]] static void fail(std::string_view name, int code) {
    throw ZipError(member_error(name, describe_zip_error(code)));
  }

  std::unique_ptr<inflate_state> state_;  // some 80 KB: not for the stack
  std::vector<std::uint8_t> in_;
  std::optional<std::uint32_t> crc_;
  std::optional<std::uint64_t> size_;
  std::uint64_t made_ = 0;
  bool input_ended_ = false;
  bool ended_ = false;
};

}  // namespace

struct ZipEntry::Impl {
  std::unique_ptr<zip_file_t, FileCloser> file;
  std::unique_ptr<Inflater> inflater;  // for a deflated member, whose file gives the stored bytes
  std::uint64_t limit = 0;
  std::uint64_t total = 0;
};

ZipEntry ZipArchive::Impl::open_index(zip_uint64_t index, std::string_view name) const {
  // A member that says it is past the limit is refused before any of it is
  // inflated; one that lies about its size is stopped by read().
  zip_stat_t st;
  zip_library().stat_init(&st);
  const bool known = zip_library().stat_index(zip.get(), index, 0, &st) == 0;
  if (known && (st.valid & ZIP_STAT_SIZE) && st.size > max_member_size)
    throw text::TooLarge(member_error(name, "descomprimido supera el tamaño máximo admitido"));
  // Deflated members without encryption are read as stored and inflated
  // here; the rest (stored, other methods, encrypted) are left to libzip.
  const bool inflate_here = known && (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE &&
                            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE;
  auto impl = std::make_unique<ZipEntry::Impl>();
  impl->file.reset(zip_library().fopen_index(zip.get(), index, inflate_here ? ZIP_FL_COMPRESSED : 0));
  if (!impl->file) throw ZipError(member_error(name, describe_zip_error(*zip_library().get_error(zip.get()))));
  if (inflate_here) impl->inflater = std::make_unique<Inflater>(st);
  impl->limit = max_member_size;
  return ZipEntry(std::move(impl), std::string(name));
}

ZipEntry::ZipEntry(std::unique_ptr<Impl> impl, std::string name)
    : impl_(std::move(impl)), name_(std::move(name)) {}
ZipEntry::ZipEntry(ZipEntry&&) noexcept = default;
ZipEntry& ZipEntry::operator=(ZipEntry&&) noexcept = default;
ZipEntry::~ZipEntry() = default;

std::size_t ZipEntry::read(char* buf, std::size_t n) {
  zip_int64_t got = 0;
  if (impl_->inflater) {
    got = static_cast<zip_int64_t>(impl_->inflater->read(impl_->file.get(), name_, buf, n));
  } else {
    got = zip_library().fread(impl_->file.get(), buf, n);
    if (got < 0)
      throw ZipError(member_error(name_, describe_zip_error(*zip_library().file_get_error(impl_->file.get()))));
  }
  impl_->total += static_cast<std::uint64_t>(got);
  if (impl_->total > impl_->limit)
    throw text::TooLarge(member_error(name_, "descomprimido supera el tamaño máximo admitido"));
  return static_cast<std::size_t>(got);
}

ZipArchive::ZipArchive(const std::filesystem::path& path, std::uint64_t max_member_size)
    : impl_(std::make_unique<Impl>()), path_(path) {
  impl_->max_member_size = max_member_size;
  int err = 0;
  zip_t* z = zip_library().open(platform::native_path(path).c_str(), ZIP_RDONLY, &err);
  if (z == nullptr) {
    throw ZipError("no se pudo abrir «" + path_text(path) + "» como paquete ZIP: " + describe_zip_error(err));
  }
  impl_->zip.reset(z);
  if (members_overlap(path))
    throw text::TooLarge("«" + path_text(path.filename()) +
                   "» tiene entradas que comparten los mismos datos comprimidos (posible bomba ZIP) "
                   "y no se leyó");
}

ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::vector<std::string> ZipArchive::names() const {
  std::vector<std::string> out;
  zip_int64_t n = zip_library().get_num_entries(impl_->zip.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_library().get_name(impl_->zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr) out.emplace_back(name);
  }
  return out;
}

bool ZipArchive::contains(std::string_view name) const { return impl_->index_of(name) >= 0; }

std::optional<std::uint64_t> ZipArchive::size_of(std::string_view name) const {
  zip_int64_t idx = impl_->index_of(name);
  if (idx < 0) return std::nullopt;
  zip_stat_t st;
  zip_library().stat_init(&st);
  if (zip_library().stat_index(impl_->zip.get(), static_cast<zip_uint64_t>(idx), 0, &st) != 0 ||
      !(st.valid & ZIP_STAT_SIZE))
    return std::nullopt;
  return st.size;
}

std::optional<ZipEntry> ZipArchive::open(std::string_view name) const {
  zip_int64_t idx = impl_->index_of(name);
  if (idx < 0) return std::nullopt;
  return impl_->open_index(static_cast<zip_uint64_t>(idx), name);
}

std::vector<ZipMember> ZipArchive::members() const {
  std::vector<ZipMember> out;
  const zip_int64_t n = zip_library().get_num_entries(impl_->zip.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_library().stat_init(&st);
    if (zip_library().stat_index(impl_->zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME))
      continue;
    ZipMember m;
    m.index = static_cast<std::size_t>(i);
    m.name = st.name;
    const char* raw = zip_library().get_name(impl_->zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    m.raw_name = raw != nullptr ? raw : st.name;
    if (st.valid & ZIP_STAT_SIZE) m.size = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE) m.compressed_size = st.comp_size;
    m.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    m.is_directory = !m.name.empty() && m.name.back() == '/';
    out.push_back(std::move(m));
  }
  return out;
}

ZipEntry ZipArchive::open(const ZipMember& member) const {
  return impl_->open_index(member.index, member.name);
}

std::optional<std::string> ZipArchive::read(std::string_view name) const {
  return read(name, impl_->max_member_size);
}

std::optional<std::string> ZipArchive::read(std::string_view name, std::uint64_t limit) const {
  limit = std::min(limit, impl_->max_member_size);
  const auto size = size_of(name);
  if (size && *size > limit) throw text::TooLarge(too_large(name, limit));
  auto entry = open(name);
  if (!entry) return std::nullopt;
  std::string out;
  if (size) out.reserve(static_cast<std::size_t>(*size));
  char buf[1 << 16];
  while (std::size_t n = entry->read(buf, sizeof buf)) {
    if (out.size() + n > limit) throw text::TooLarge(too_large(name, limit));
    out.append(buf, n);
  }
  return out;
}

}  // namespace tolvane::io
