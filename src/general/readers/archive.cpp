// ZIP archives (.zip): every member that the general converter can read, in
// the archive's order, under a "## " heading with its path; archives inside
// the archive are opened in turn. Folders, members of other types and
// members that cannot be read are listed at the end, so that nothing in the
// archive goes unmentioned.
//
// An archive is outside input built to hurt as easily as to inform, so:
//  - a member's path is only ever shown, never used to name a file: each
//    member to read is copied out under a name of our own ("m7.csv") into a
//    private temporary folder that is removed when the reading ends, however
//    it ends;
//  - archives nest at most kMaxDepth deep, counting the outer one, which
//    stops an archive that holds itself;
//  - at most kMaxMembers members and kMaxTotalBytes uncompressed bytes are
//    read in all, nested archives included, and reading stops once the
//    members' text passes kMaxTotalText, and a large member that claims
//    to shrink more than kMaxRatio times (the mark of a "ZIP bomb") is not
//    read at all; the limits are checked against the bytes actually
//    inflated, not only against what the archive claims.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "general/services/decode.hpp"
#include "general/readers/pieces.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/limits.hpp"
#include "text/names.hpp"
#include "text/unicode.hpp"
#include "io/zip.hpp"

namespace tolvane::general {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxDepth = 3;
constexpr std::size_t kMaxMembers = 10000;
constexpr std::uint64_t kMaxTotalBytes = 1ull << 30;  // 1 GiB
constexpr std::uint64_t kMaxRatio = 200;
// How much of a member without extension is looked at to tell text.
constexpr std::uint64_t kTextSample = 64 * 1024;
// Below this size a member is read whatever its ratio: it cannot hurt.
constexpr std::uint64_t kRatioFloor = 1ull << 20;
// The text of all members is held until the archive is read, and then
// copied a few times on its way to the file: past this much, the members
// left are listed, not read. Without it a thousand members of a megabyte
// each, or many directory entries that point at the same member, would
// take gigabytes while keeping to the limits above.
constexpr std::uint64_t kMaxTotalText = 200ull << 20;

// A folder only this process uses, created on first need and removed with
// everything in it when the reading ends (or by the next start, should the
// process be killed first).
class PrivateFolder {
 public:
  const fs::path& path() {
    if (!folder_) folder_.emplace("zip");
    return folder_->path();
  }

 private:
  std::optional<io::PrivateFolder> folder_;
};

// A member cannot be read within the limits; the message says which.
class LimitReached : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A member's path made fit to show: valid UTF-8 on one line.
std::string shown_name(std::string_view raw) {
  std::string name = text::repair_utf8(raw);
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t j = i;
    const char32_t c = text::next_cp(name, j);
    if (c < 0x20 || text::is_line_break(c) || c == 0x7F)
      out += ' ';
    else
      out.append(name, i, j - i);
    i = j;
  }
  return out;
}

// Names of members. The ZIP format knows only CP437 and UTF-8, but archives
// made on Windows store names in the system's code page; for the Western
// code pages the CP437 reading is right for the common letters, while names
// written in an East Asian or Cyrillic DOS code page are garbled by it, so
// for those the encoding detected from all the names together decides.
std::vector<std::string> member_names(const std::vector<io::ZipMember>& members) {
  std::string foreign;
  for (const io::ZipMember& m : members)
    if (!text::is_valid_utf8(m.raw_name)) foreign += m.raw_name + '\n';
  std::string encoding;
  if (!foreign.empty()) {
    static constexpr std::string_view kLegacy[] = {
        "SHIFT_JIS", "EUC-JP", "ISO-2022-JP", "GB18030",     "BIG5",       "EUC-KR",
        "EUC-TW",    "UHC",    "ISO-2022-KR", "ISO-2022-CN", "HZ-GB-2312", "IBM866"};
    const std::string detected = detected_encoding(foreign);
    for (std::string_view legacy : kLegacy) {
      if (detected.size() != legacy.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < legacy.size() && same; ++i)
        same = (detected[i] & ~0x20) == (legacy[i] & ~0x20);
      if (same) encoding = detected;
    }
  }
  std::vector<std::string> names;
  for (const io::ZipMember& m : members)
    names.push_back(!encoding.empty() && !text::is_valid_utf8(m.raw_name)
                        ? decode_as(m.raw_name, encoding)
                        : m.name);
  return names;
}

// The last part of a member's path (either slash separates parts).
std::string_view base_name(std::string_view path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

class ArchiveReader {
 public:
  explicit ArchiveReader(const ReadOptions& options) : options_(options) {}

  std::string read(const fs::path& path) {
    std::optional<io::ZipArchive> zip = open(path);
    if (!zip)
      throw std::runtime_error("«" + io::path_text(path.filename()) +
                               "» no es un archivo ZIP válido o está dañado");
    read_members(*zip, "", 1);
    if (!others_.empty()) {
      std::string list = "## Otros elementos del archivo\n";
      for (const std::string& line : others_) list += "\n" + line;
      blocks_.push_back(std::move(list));
    }
    return join_blocks(blocks_);
  }

 private:
  static std::optional<io::ZipArchive> open(const fs::path& path) {
    try {
      return io::ZipArchive(path, kMaxTotalBytes);
    } catch (const io::ZipError&) {
      return std::nullopt;
    }
  }

  void read_members(const io::ZipArchive& zip, const std::string& prefix, int depth) {
    const std::vector<io::ZipMember> members = zip.members();
    const std::vector<std::string> names = member_names(members);
    for (std::size_t k = 0; k < members.size(); ++k) {
      if (members_read_ == kMaxMembers) {
        if (!too_many_reported_)
          add_warning(options_, "el archivo ZIP tiene más de " + std::to_string(kMaxMembers) +
                               " elementos; los demás no se leyeron");
        too_many_reported_ = true;
        return;
      }
      ++members_read_;
      read_member(zip, members[k], prefix + shown_name(names[k]), depth);
    }
  }

  // `name` is the member's path as shown, after the paths of the archives
  // that hold it.
  void read_member(const io::ZipArchive& zip, const io::ZipMember& m, const std::string& name,
                   int depth) {
    if (m.is_directory) return list(name, "carpeta");
    if (m.encrypted) {
      add_warning(options_, "«" + name + "» está cifrado dentro del archivo ZIP y no se pudo leer");
      return list(name, "cifrado");
    }
    const std::string ext = text::lower_extension(base_name(m.name));
    const bool nested = ext == ".zip";
    Reader reader = nested ? nullptr : find_reader(ext);
    // README, LICENSE, Makefile: no extension says what they are, but a
    // member that reads as text is text.
    if (!nested && reader == nullptr && ext.empty() && starts_as_text(zip, m)) reader = read_text;
    if (!nested && reader == nullptr) return list(name, "formato no admitido");
    if (nested && depth >= kMaxDepth) {
      add_warning(options_, "«" + name + "» no se abrió: hay más de " + std::to_string(kMaxDepth) +
                           " archivos ZIP anidados");
      return list(name, "demasiado anidado");
    }

    if (text_bytes_ >= kMaxTotalText) {
      if (!text_full_reported_)
        add_warning(options_, "el texto del archivo ZIP pasa de " + std::to_string(kMaxTotalText >> 20) +
                             " MB; los elementos que siguen no se leyeron");
      text_full_reported_ = true;
      return list(name, "omitido: el texto del archivo ya es demasiado largo");
    }
    fs::path copy;
    try {
      copy = extract(zip, m);
    } catch (const LimitReached& e) {
      add_warning(options_, "«" + name + "» no se leyó: " + e.what());
      return list(name, "omitido por seguridad");
    } catch (const text::TooLarge&) {
      add_warning(options_, "«" + name + "» no se leyó: se descomprime en más de 1 GiB");
      return list(name, "omitido por seguridad");
    } catch (const io::ZipError&) {
      add_warning(options_, "«" + name + "» está dañado dentro del archivo ZIP y no se pudo leer");
      return list(name, "dañado");
    }
    // The copy goes as soon as it has been read, so the disk holds at most
    // one member (and the archives around it) at a time.
    struct Remove {
      fs::path p;
      ~Remove() {
        std::error_code ec;
        fs::remove(p, ec);
      }
    } remove{copy};

    if (nested) {
      std::optional<io::ZipArchive> inner;
      try {
        inner = open(copy);
      } catch (const text::TooLarge& e) {
        // One hostile archive inside stops only itself.
        add_warning(options_, "«" + name + "» no se leyó: " + as_member(e.what(), copy, name));
        return list(name, "omitido por seguridad");
      }
      if (!inner) {
        add_warning(options_, "«" + name + "» no es un archivo ZIP válido o está dañado");
        return list(name, "dañado");
      }
      return read_members(*inner, name + "/", depth + 1);
    }

    postprocess::Warnings avisos;
    ReadOptions member_options = options_;
    member_options.avisos = &avisos;
    std::string md;
    try {
      md = reader(copy, member_options);
    } catch (const std::exception& e) {
      add_warning(options_, "«" + name + "» no se pudo convertir (" + as_member(e.what(), copy, name) + ")");
      return list(name, "no se pudo convertir");
    }
    for (const std::string& warning : avisos)
      add_warning(options_, "«" + name + "»: " + as_member(warning, copy, name));
    if (text::is_blank(md)) return list(name, "sin texto");
    text_bytes_ += md.size();
    blocks_.push_back("## " + markdown::escape_prose(name, markdown::kProse) + "\n\n" +
                      std::string(text::trim_right(md)));
  }

  // Whether the member's first bytes are text. A member that cannot be
  // read counts as text here, so that the reading that follows reports it
  // as damaged rather than as of no known format.
  static bool starts_as_text(const io::ZipArchive& zip, const io::ZipMember& m) {
    try {
      io::ZipEntry entry = zip.open(m);
      std::string start(std::min<std::uint64_t>(m.size, kTextSample), '\0');
      std::size_t got = 0;
      while (got < start.size()) {
        const std::size_t n = entry.read(start.data() + got, start.size() - got);
        if (n == 0) break;
        got += n;
      }
      start.resize(got);
      return looks_like_text(start);
    } catch (const io::ZipError&) {
      return true;
    }
  }

  // A reader's message names the file it read, which here is our private
  // copy: the user knows the member by its path in the archive.
  static std::string as_member(std::string message, const fs::path& copy, const std::string& name) {
    for (const std::string& ours : {io::path_text(copy), io::path_text(copy.filename())}) {
      for (std::size_t at = message.find(ours); at != std::string::npos;
           at = message.find(ours, at + name.size()))
        message.replace(at, ours.size(), name);
    }
    return message;
  }

  // Copies the member out under a name of our own, keeping to the limits.
  fs::path extract(const io::ZipArchive& zip, const io::ZipMember& m) {
    const std::uint64_t left = kMaxTotalBytes - bytes_read_;
    if (m.size > left)
      throw LimitReached("se alcanzó el límite de 1 GiB descomprimido para todo el archivo");
    if (m.size > kRatioFloor && m.size / kMaxRatio > m.compressed_size)
      throw LimitReached("se comprime de forma sospechosa (posible bomba ZIP)");

    const std::string ext = text::lower_extension(base_name(m.name));
    const fs::path copy = folder_.path() / ("m" + std::to_string(++copies_) + ext);
    io::ZipEntry entry = zip.open(m);
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("no se pudo escribir en la carpeta temporal");
    std::uint64_t total = 0;
    char buf[1 << 16];
    try {
      while (const std::size_t n = entry.read(buf, sizeof buf)) {
        total += n;
        // The recorded size was checked above; bytes beyond it mean the
        // archive lies about its members.
        if (total > m.size)
          throw LimitReached("se descomprime en más bytes de los que declara el archivo");
        out.write(buf, static_cast<std::streamsize>(n));
      }
      out.close();
      if (!out) throw std::runtime_error("no se pudo escribir en la carpeta temporal");
    } catch (...) {
      std::error_code ec;
      fs::remove(copy, ec);
      throw;
    }
    bytes_read_ += total;
    return copy;
  }

  void list(const std::string& name, const char* why) {
    others_.push_back("- " + markdown::escape_prose(name, markdown::kProse) + " (" + why + ")");
  }

  const ReadOptions& options_;
  PrivateFolder folder_;
  std::vector<std::string> blocks_;
  std::vector<std::string> others_;
  std::size_t members_read_ = 0;
  bool too_many_reported_ = false;
  std::uint64_t text_bytes_ = 0;
  bool text_full_reported_ = false;
  std::uint64_t bytes_read_ = 0;
  unsigned copies_ = 0;
};

}  // namespace

std::string read_zip(const fs::path& path, const ReadOptions& options) {
  return ArchiveReader(options).read(path);
}

}  // namespace tolvane::general
