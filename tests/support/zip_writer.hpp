// Builds small ZIP archives for the tests, member by member, so each test
// shows what its archive holds.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io/disk.hpp"

namespace tolvane::testing {

// Collects archive members in memory and writes them out through libzip in the order they were
// added. The add methods only queue a member and return the writer, so calls can be chained; no
// archive is touched until write runs, and bytes goes through write and a temporary file. The free
// functions below build an archive by hand instead, byte by byte, for a layout in which several
// directory entries share one member.
class ZipWriter {
 public:
  struct Member {
    std::string name;
    std::string bytes;
    bool stored_name_raw = false;  // name bytes kept as they are, without the UTF-8 flag
    // Only the pointer is kept, so the caller's string must outlive the last write; null leaves
    // the member unencrypted.
    const char* password = nullptr;
  };

  ZipWriter& add(std::string name, std::string bytes) {
    members_.push_back({std::move(name), std::move(bytes)});
    return *this;
  }
  ZipWriter& add_raw_name(std::string name, std::string bytes) {
    members_.push_back({std::move(name), std::move(bytes), true});
    return *this;
  }
  ZipWriter& add_encrypted(std::string name, std::string bytes, const char* password) {
    members_.push_back({std::move(name), std::move(bytes), false, password});
    return *this;
  }
  // The name must end in '/', since write tells a folder from a file by that alone.
  ZipWriter& add_folder(std::string name) {
    members_.push_back({std::move(name), {}});
    return *this;
  }

  // Writes the archive; the members' buffers live until it is closed.
  void write(const std::filesystem::path& path) const {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (z == nullptr) throw std::runtime_error("zip_open");
    for (const Member& m : members_) {
      zip_int64_t idx = -1;
      // A trailing slash wins over the other fields: such a member loses its bytes and its
      // raw-name flag.
      if (!m.name.empty() && m.name.back() == '/') {
        idx = zip_dir_add(z, m.name.c_str(), ZIP_FL_ENC_UTF_8);
      } else {
        // The final 0 leaves the buffer with members_: libzip neither copies nor frees it, and
        // reads it only in zip_close.
        zip_source_t* src = zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0);
        idx = src == nullptr ? -1
                             : zip_file_add(z, m.name.c_str(), src,
                                            m.stored_name_raw ? ZIP_FL_ENC_RAW : ZIP_FL_ENC_UTF_8);
        // A successful zip_file_add takes over the source; after a failure it is still ours to
        // free.
        if (idx < 0) zip_source_free(src);
      }
      if (idx >= 0 && m.password != nullptr &&
          zip_file_set_encryption(z, static_cast<zip_uint64_t>(idx), ZIP_EM_TRAD_PKWARE, m.password) != 0)
        idx = -1;
      if (idx < 0) {
        zip_discard(z);
        throw std::runtime_error("zip member " + m.name);
      }
    }
    if (zip_close(z) != 0) {
      // A failed zip_close leaves the archive open, so it has to be discarded to release it.
      zip_discard(z);
      throw std::runtime_error("zip_close");
    }
  }

  // The archive's bytes, for nesting it in another.
  std::string bytes(const std::filesystem::path& scratch) const {
    write(scratch);
    std::string out = io::read_file(scratch);
    std::filesystem::remove(scratch);
    return out;
  }

 private:
  std::vector<Member> members_;
};

// Little-endian fields of a ZIP record.
inline void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A stored member "hola" and `entries` central-directory entries that all
// point at it.
inline std::string entries_sharing_one_member(int entries) {
  const std::string data = "hola";
  const std::uint32_t crc = 0x6FA0F988;  // CRC-32 of "hola"
  std::string zip;
  put_le(zip, 0x04034b50, 4), put_le(zip, 20, 2), put_le(zip, 0, 2), put_le(zip, 0, 2), put_le(zip, 0, 4);
  put_le(zip, crc, 4), put_le(zip, data.size(), 4), put_le(zip, data.size(), 4), put_le(zip, 5, 2), put_le(zip, 0, 2);
  zip += "m.txt" + data;
  // The directory starts at 39: a 30-byte local header, 5 bytes of name and 4 of data.
  const std::size_t cd_offset = zip.size();
  for (int i = 0; i < entries; ++i) {
    const std::string name = "m" + std::to_string(i) + ".txt";
    put_le(zip, 0x02014b50, 4), put_le(zip, 20, 2), put_le(zip, 20, 2), put_le(zip, 0, 2), put_le(zip, 0, 2);
    put_le(zip, 0, 4), put_le(zip, crc, 4), put_le(zip, data.size(), 4), put_le(zip, data.size(), 4);
    put_le(zip, name.size(), 2), put_le(zip, 0, 2), put_le(zip, 0, 2), put_le(zip, 0, 2), put_le(zip, 0, 2);
    // The last field is the local header's offset; 0 in each entry makes them all share the
    // member.
    put_le(zip, 0, 4), put_le(zip, 0, 4);
    zip += name;
  }
  const std::size_t cd_size = zip.size() - cd_offset;
  // The count is written in 16 bits, so `entries` must not exceed 65535.
  put_le(zip, 0x06054b50, 4), put_le(zip, 0, 2), put_le(zip, 0, 2), put_le(zip, entries, 2), put_le(zip, entries, 2);
  put_le(zip, cd_size, 4), put_le(zip, cd_offset, 4), put_le(zip, 0, 2);
  return zip;
}

}  // namespace tolvane::testing
