// Deflated members are inflated by the program itself, not by libzip. These
// tests read the same members through libzip as the reference: the bytes
// must be the same, and so must the error a damaged member gives.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../support/scratch_dir.hpp"
#include "../support/zip_writer.hpp"
#include "io/disk.hpp"
#include "io/library_errors.hpp"
#include "io/zip.hpp"

namespace fs = std::filesystem;
namespace t = tolvane::io;

namespace {

const fs::path kTests = TOLVANE_TEST_DATA;

// What a member gives when libzip inflates it: its bytes, or the error the
// program reported for it before it inflated members itself.
struct Outcome {
  std::string bytes;
  std::string error;
};

Outcome through_libzip(const fs::path& archive, zip_uint64_t index, const std::string& name) {
  int err = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  if (z == nullptr) throw std::runtime_error("zip_open " + archive.string());
  Outcome out;
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (f == nullptr) {
    out.error = "no se pudo leer «" + name + "» dentro del paquete: " + t::describe_zip_error(*zip_get_error(z));
  } else {
    char buf[1 << 16];
    while (true) {
      const zip_int64_t n = zip_fread(f, buf, sizeof buf);
      if (n < 0) {
        out.error = "no se pudo leer «" + name + "» dentro del paquete: " + t::describe_zip_error(*zip_file_get_error(f));
        break;
      }
      if (n == 0) break;
      out.bytes.append(buf, static_cast<std::size_t>(n));
    }
    zip_fclose(f);
  }
  zip_discard(z);
  return out;
}

// The same through the program, in pieces of `piece` bytes (small pieces
// make the inflater stop and resume often).
Outcome through_program(const t::ZipArchive& zip, const t::ZipMember& member, std::size_t piece) {
  Outcome out;
  try {
    auto entry = zip.open(member);
    std::string buf(piece, '\0');
    while (std::size_t n = entry.read(buf.data(), buf.size())) out.bytes.append(buf, 0, n);
  } catch (const t::ZipError& e) {
    out.error = e.what();
  }
  return out;
}

// Every member of the package read both ways, in two sizes of piece.
void expect_same_members(const fs::path& archive) {
  SCOPED_TRACE(archive.string());
  const t::ZipArchive zip(archive);
  for (const t::ZipMember& m : zip.members()) {
    if (m.is_directory) continue;
    SCOPED_TRACE(m.name);
    const Outcome reference = through_libzip(archive, m.index, m.name);
    for (std::size_t piece : {std::size_t{1000}, std::size_t{256 * 1024}}) {
      const Outcome ours = through_program(zip, m, piece);
      EXPECT_EQ(ours.error, reference.error);
      EXPECT_TRUE(ours.bytes == reference.bytes) << ours.bytes.size() << " bytes against " << reference.bytes.size();
    }
  }
}

// Text that deflates into dynamic blocks with distant matches, and random
// bytes that deflate into stored blocks.
std::string varied_text(std::size_t size) {
  std::mt19937 rng(7);
  const std::vector<std::string> words = {"<row r=\"", "\"><c r=\"A", "válvula ", "presión", "</c>", "Ñandú ", "\n"};
  std::string out;
  while (out.size() < size) {
    out += words[rng() % words.size()];
    out += std::to_string(rng() % 100000);
  }
  return out;
}

std::string random_bytes(std::size_t size) {
  std::mt19937 rng(11);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

TEST(ZipInflate, EveryMemberGivesTheBytesLibzipGives) {
  tolvane::testing::ScratchDir dir;
  const fs::path made = dir / "hecho.zip";
  tolvane::testing::ZipWriter()
      .add("vacio.txt", "")
      .add("corto.txt", "hola")  // a block with the fixed codes
      .add("texto.xml", varied_text(3u << 20))
      .add("azar.bin", random_bytes(300000))
      .add("ceros.bin", std::string(5u << 20, '\0'))
      .add_folder("carpeta/")
      .write(made);
  std::vector<fs::path> packages = {made, kTests / "io/fixtures/sample.zip",
                                    kTests / "converters/xlsx/fixtures/openpyxl.xlsx",
                                    kTests / "general/legacy/libro.xlsx"};
  for (const fs::path& p : packages) expect_same_members(p);
}

// The documents of the shared corpus, where it is there (beside the project,
// or named by TOLVANE_CORPUS): packages written by Word, Excel, LibreOffice
// and e-book tools, whose deflate streams zlib did not always make.
TEST(ZipInflate, EveryMemberOfTheCorpusPackagesGivesTheBytesLibzipGives) {
  const char* named = std::getenv("TOLVANE_CORPUS");
  const fs::path corpus = named != nullptr ? fs::path(named) : kTests.parent_path().parent_path() / "shared/corpus";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int packages = 0;
  for (const auto& e : fs::recursive_directory_iterator(corpus)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() ||
        (ext != ".docx" && ext != ".xlsx" && ext != ".xlsm" && ext != ".pptx" && ext != ".epub" && ext != ".zip"))
      continue;
    try {
      t::ZipArchive probe(e.path());
    } catch (const std::exception&) {
      continue;  // not a package the program opens: nothing to inflate
    }
    expect_same_members(e.path());
    ++packages;
  }
  EXPECT_GT(packages, 0);
}

// ---- Damaged members ------------------------------------------------------

std::uint64_t get_le(const std::string& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

void set_le(std::string& b, std::size_t at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The first member's fields, in its local header and its central directory
// entry alike (archives of one member, as ZipWriter writes them).
struct FirstMember {
  std::string& bytes;
  std::size_t central;

  explicit FirstMember(std::string& b) : bytes(b), central(b.find("PK\x01\x02")) {}
  void set(std::size_t local_at, std::size_t central_at, std::uint64_t v) {
    set_le(bytes, local_at, v, 4);
    set_le(bytes, central + central_at, v, 4);
  }
  void set_crc(std::uint32_t v) { set(14, 16, v); }
  void set_compressed_size(std::uint64_t v) { set(18, 20, v); }
  void set_size(std::uint64_t v) { set(22, 24, v); }
  std::uint32_t crc() const { return static_cast<std::uint32_t>(get_le(bytes, 14, 4)); }
  std::uint64_t compressed_size() const { return get_le(bytes, 18, 4); }
  std::uint64_t size() const { return get_le(bytes, 22, 4); }
  std::size_t data() const { return 30 + get_le(bytes, 26, 2) + get_le(bytes, 28, 2); }
};

// Each damage gives libzip's error for it. The recorded size is checked
// too, as libzip's later releases check it; Debian 12's (1.7) lets a member
// of the wrong size through, so there it gave no error to compare with.
TEST(ZipInflate, ADamagedMemberGivesTheErrorItGaveBefore) {
  struct Case {
    std::string what;
    std::function<void(FirstMember&)> damage;
    std::string error;  // what the reason says
    bool size = false;  // a wrong recorded size
  };
  const std::vector<Case> cases = {
      // The first block claims the reserved type: no inflater can go on.
      {"flujo dañado", [](FirstMember& m) { m.bytes[m.data()] = '\x07'; },
       "los datos comprimidos están dañados"},
      {"CRC equivocado", [](FirstMember& m) { m.set_crc(m.crc() ^ 1); },
       "los datos no superan la suma de comprobación; están dañados"},
      {"tamaño menor que el real", [](FirstMember& m) { m.set_size(1000); },
       "el archivo ZIP está dañado (su índice no cuadra con su contenido)", true},
      {"tamaño mayor que el real", [](FirstMember& m) { m.set_size(m.size() + 1); },
       "el archivo ZIP está dañado (su índice no cuadra con su contenido)", true},
      // The stream stops short: what came out fails the checksum.
      {"flujo cortado", [](FirstMember& m) { m.set_compressed_size(m.compressed_size() / 2); },
       "los datos no superan la suma de comprobación; están dañados"},
  };
  tolvane::testing::ScratchDir dir;
  const std::string content = varied_text(200000);
  const std::string sound = tolvane::testing::ZipWriter().add("a.xml", content).bytes(dir / "bien.zip");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sound;
    FirstMember m(bytes);
    c.damage(m);
    const fs::path file = dir.write("roto.zip", bytes);
    const t::ZipArchive zip(file);
    const t::ZipMember member = zip.members().at(0);
    const std::string expected = "no se pudo leer «a.xml» dentro del paquete: " + c.error;
    const Outcome reference = through_libzip(file, member.index, member.name);
    if (c.size) EXPECT_TRUE(reference.error.empty() || reference.error == expected) << reference.error;
    else EXPECT_EQ(reference.error, expected);
    for (std::size_t piece : {std::size_t{1000}, std::size_t{256 * 1024}})
      EXPECT_EQ(through_program(zip, member, piece).error, expected);
    // A whole read fails alike.
    try {
      zip.read("a.xml");
      ADD_FAILURE() << "expected an error";
    } catch (const t::ZipError& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

}  // namespace
