// Read-only access to ZIP packages (Office documents, e-books, archives).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::io {

// A package that cannot be opened or a member that cannot be read. The
// message is a Spanish sentence naming the file or member.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ZipArchive;

// One member opened for reading in pieces (for streaming parsers).
class ZipEntry {
 public:
  ZipEntry(ZipEntry&&) noexcept;
  ZipEntry& operator=(ZipEntry&&) noexcept;
  ~ZipEntry();
  // Reads up to n bytes; returns 0 at the end. Throws ZipError when the
  // member is damaged, text::TooLarge when it grows past the archive's size limit.
  std::size_t read(char* buf, std::size_t n);
  const std::string& name() const { return name_; }

 private:
  friend class ZipArchive;
  struct Impl;
  ZipEntry(std::unique_ptr<Impl> impl, std::string name);
  std::unique_ptr<Impl> impl_;
  std::string name_;
};

// What the central directory records about one member.
struct ZipMember {
  std::size_t index = 0;  // position in the archive's order
  std::string name;       // UTF-8: as flagged, else valid UTF-8 as is, else read as CP437
  std::string raw_name;   // the bytes as stored, for a caller that knows better
  std::uint64_t size = 0;             // uncompressed, as recorded
  std::uint64_t compressed_size = 0;  // as recorded
  bool encrypted = false;
  bool is_directory = false;  // the name ends with "/"
};

// Limits on reading the members of one package of outside input, beyond
// each member's own (ZipArchive's max_member_size): a member that claims to
// shrink more than kMaxShrinkRatio times is the mark of a ZIP bomb and is
// not read, unless it inflates to no more than kShrinkRatioFloor, too little
// to do harm whatever it holds; and no more than kMaxPackageBytes are read
// from a package in all.
inline constexpr std::uint64_t kMaxShrinkRatio = 200;
inline constexpr std::uint64_t kShrinkRatioFloor = 1ull << 20;  // 1 MiB
inline constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;   // 1 GiB

// Whether the central directory says the member shrinks more than
// kMaxShrinkRatio allows.
inline bool shrinks_suspiciously(const ZipMember& m) {
  return m.size > kShrinkRatioFloor && m.size / kMaxShrinkRatio > m.compressed_size;
}

class ZipArchive {
 public:
  // Members larger than this when uncompressed are refused: a small file
  // must not be able to fill memory or disk (a "ZIP bomb").
  static constexpr std::uint64_t kDefaultMaxMemberSize = 1ull << 30;  // 1 GiB

  // Opens read-only; throws ZipError for a missing file or one that is not a
  // ZIP archive.
  explicit ZipArchive(const std::filesystem::path& path,
                      std::uint64_t max_member_size = kDefaultMaxMemberSize);
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  // Member names in the archive's order.
  std::vector<std::string> names() const;
  bool contains(std::string_view name) const;
  // Uncompressed size as recorded, or nullopt for a missing member.
  std::optional<std::uint64_t> size_of(std::string_view name) const;
  // Whole member, or nullopt when it is missing. A member that is present
  // but cannot be read throws ZipError.
  std::optional<std::string> read(std::string_view name) const;
  // The same, for a member that must stay under `limit` bytes (one to be
  // built as a tree, say): throws text::TooLarge from its recorded size before
  // reading anything, or as soon as the bytes pass the limit.
  std::optional<std::string> read(std::string_view name, std::uint64_t limit) const;
  // Member opened for streaming, or nullopt when it is missing.
  std::optional<ZipEntry> open(std::string_view name) const;

  // Every member in the archive's order, duplicated names included.
  std::vector<ZipMember> members() const;
  // The member at this index opened for streaming; throws ZipError when it
  // cannot be opened (encrypted, unknown compression, damaged).
  ZipEntry open(const ZipMember& member) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::filesystem::path path_;
};

}  // namespace tolvane::io
