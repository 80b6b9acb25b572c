/*
 * Builds small ZIP files in a scratch folder, reads them through read_path and compares the
 * Markdown and the warnings. Members that can be read become "## path" sections in archive order,
 * with nested archives expanded in place; the others are gathered in a closing list with the
 * reason in parentheses. The later tests push the limits on inflation, shared data, nesting and
 * member count, where a refused member must not take its readable neighbours with it. Just one
 * test expects the whole reading to fail: the file that is no archive at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../support/encode.hpp"
#include "../../support/zip_writer.hpp"
#include "../reading.hpp"
#include "platform/process.hpp"

namespace fs = std::filesystem;
using tolvane::postprocess::Warnings;
using tolvane::testing::read_failure;
using tolvane::testing::read_path;
using tolvane::testing::ScratchDir;
using tolvane::testing::ZipWriter;

namespace {

// The private folders that reading archives leaves in the temporary folder
// (there must be none once a reading is over). Only this process's count:
// other tests running beside this one make and remove folders of their own.
int leftover_folders() {
  // The closing "-" ends the process number, so process 12 does not count the folders of process
  // 123.
  const std::string mine = "tolvane-zip-" + std::to_string(tolvane::platform::current_process()) + "-";
  int n = 0;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    n += e.path().filename().string().starts_with(mine);
  return n;
}

TEST(ArchiveReader, MembersInOrderNestedArchivesAndTheRestListed) {
  ScratchDir dir;
  const int before = leftover_folders();
  // One member that can be read and one that cannot, so the nested archive must show up both among
  // the sections and in the closing list, under its own path.
  const std::string inner = ZipWriter()
                                .add("datos.csv", "a;b\n1;2\n")
                                .add("plano.dwg", "AC1032")
                                .bytes(dir / "inner.tmp");
  // One member for each outcome: plain text, a folder, a nested archive, a notebook that fails to
  // convert, an empty text, and a name that climbs out of the archive.
  ZipWriter()
      .add("léeme.txt", "Hola _mundo_\n")
      .add_folder("docs/")
      .add("docs/sub.zip", inner)
      .add("roto.ipynb", "{no")
      .add("vacio.txt", "")
      .add("../../fuera.json", "{}")
      .write(dir / "a.zip");
  const auto r = read_path(dir / "a.zip");
  EXPECT_EQ(r.text,
            "## léeme.txt\n\nHola _mundo_\n\n"
            "## docs/sub.zip/datos.csv\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\n"
            "## ../../fuera.json\n\n```json\n{}\n```\n\n"
            "## Otros elementos del archivo\n\n"
            "- docs/ (carpeta)\n"
            "- docs/sub.zip/plano.dwg (formato no admitido)\n"
            "- roto.ipynb (no se pudo convertir)\n"
            "- vacio.txt (sin texto)");
  // Only the failed conversion gives a warning. The folder, the unknown format and the empty text
  // are listed without one.
  EXPECT_EQ(r.avisos, (Warnings{"«roto.ipynb» no se pudo convertir («roto.ipynb» no es un cuaderno de "
                                "Jupyter: su contenido no es JSON válido)"}));
  // A member's path never became a path on disk, and the private copies
  // are gone.
  EXPECT_FALSE(fs::exists(dir.path().parent_path().parent_path() / "fuera.json"));
  EXPECT_EQ(leftover_folders(), before);
}

TEST(ArchiveReader, MembersWithoutExtensionAreReadWhenTheyAreText) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;  // "" when the member is listed as of no known format
  };
  // The README keeps its inner CRLF and loses only the line end at its close. Bytes A9 and F1 in
  // LICENSE are not valid UTF-8 there, yet must come out as © and ñ. Some literals are split
  // because a \x escape takes in all the hex digits that follow: "\xF1a" would be one escape, not
  // ñ and a. The ELF case gives its length, 10, because it holds null bytes.
  const Case cases[] = {
      {"README", "Léeme\r\nprimero.\n", "## README\n\nLéeme\r\nprimero."},
      {"LICENSE", "Copyright \xA9 2024 Pe\xF1" "a\n", "## LICENSE\n\nCopyright © 2024 Peña"},
      {"Makefile", "all:\n\tcc -o x x.c\n", "## Makefile\n\nall:\n\tcc -o x x.c"},
      {"colores", "\x1B[31mrojo\x1B[0m\f\n", "## colores\n\n\x1B[31mrojo\x1B[0m"},
      {"utf16", tolvane::testing::encode("\xEF\xBB\xBFhola", "UTF-16LE"), "## utf16\n\nhola"},
      {"programa", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), ""},
      {"imagen", "\x89PNG\r\n\x1A\n", ""},
      {"notas.dwg", "texto", ""},  // an extension that no reader takes stays unread
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each archive holds a single member, so the whole text can be compared with that member's
    // result.
    ZipWriter().add(c.name, c.bytes).write(dir / "a.zip");
    const auto r = read_path(dir / "a.zip");
    if (c.shown.empty())
      EXPECT_EQ(r.text, std::string("## Otros elementos del archivo\n\n- ") + c.name + " (formato no admitido)");
    else
      EXPECT_EQ(r.text, c.shown);
    EXPECT_TRUE(r.avisos.empty());
  }
}

TEST(ArchiveReader, ZipBombsAreRefusedBeforeTheyInflate) {
  ScratchDir dir;
  // 8 MiB of zeros deflate to some 8 KiB: a ratio near 1000.
  ZipWriter()
      .add("bomba.csv", std::string(8u << 20, '\0'))
      .add("bien.txt", "texto")
      .write(dir / "bomba.zip");
  const auto r = read_path(dir / "bomba.zip");
  // The refused member comes first in the archive, so the section for bien.txt shows that reading
  // goes on after it.
  EXPECT_EQ(r.text,
            "## bien.txt\n\ntexto\n\n## Otros elementos del archivo\n\n"
            "- bomba.csv (omitido por seguridad)");
  EXPECT_EQ(r.avisos,
            (Warnings{"«bomba.csv» no se leyó: se comprime de forma sospechosa (posible bomba ZIP)"}));
}

TEST(ArchiveReader, AMemberThatInflatesBeyondItsRecordedSizeIsStopped) {
  ScratchDir dir;
  const std::string content(200000, 'x');
  ZipWriter().add("a.txt", content).write(dir / "a.zip");
  // Make both headers claim 1000 bytes: small enough to pass every limit.
  std::string bytes = tolvane::io::read_file(dir / "a.zip");
  // 200000 is 0x030D40, stored lowest byte first as 40 0D 03 00, and 1000 is 0x03E8. The explicit
  // length 4 keeps the null bytes, at which a plain literal would end.
  const std::string real_size("\x40\x0d\x03\x00", 4);  // 200000, little-endian
  const std::string claimed("\xe8\x03\x00\x00", 4);     // 1000
  // The new bytes are as long as the old, so the offsets recorded in the archive still hold. The
  // search resumes after each replacement, to reach the size in the local header and in the
  // central directory.
  for (std::size_t at = bytes.find(real_size); at != std::string::npos;
       at = bytes.find(real_size, at + 4))
    bytes.replace(at, 4, claimed);
  tolvane::io::write_file(dir / "a.zip", bytes);
  const auto r = read_path(dir / "a.zip");
  // Not even the first 1000 bytes, which the headers do announce, may appear in the text.
  EXPECT_EQ(r.text.find("xxxx"), std::string::npos);
  ASSERT_EQ(r.avisos.size(), 1u);
  // rfind with position 0 tests only whether the text starts with the name, leaving the rest of
  // the message free.
  EXPECT_EQ(r.avisos[0].rfind("«a.txt» ", 0), 0u) << r.avisos[0];
}

TEST(ArchiveReader, ANestedArchiveWhoseEntriesShareTheirDataStopsOnlyItself) {
  ScratchDir dir;
  ZipWriter()
      .add("bomba.zip", tolvane::testing::entries_sharing_one_member(50))
      .add("nota.txt", "sigue\n")
      .write(dir / "a.zip");
  const auto r = read_path(dir / "a.zip");
  EXPECT_NE(r.text.find("## nota.txt\n\nsigue"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("- bomba.zip (omitido por seguridad)"), std::string::npos) << r.text;
  // ASSERT, because the next check reads the first warning and must not run on an empty list. That
  // warning names the member and then carries the nested archive's own error.
  ASSERT_FALSE(r.avisos.empty());
  EXPECT_NE(r.avisos[0].find("«bomba.zip» no se leyó: «bomba.zip» tiene entradas que comparten"),
            std::string::npos)
      << r.avisos[0];
}

TEST(ArchiveReader, NestingStopsAtThreeLevels) {
  ScratchDir dir;
  // Built from the inside out: hondo.txt is wrapped in d.zip, that in c.zip, that in b.zip, and
  // the last in a.zip. The loop also puts a text file beside d.zip and c.zip, to show which levels
  // were opened.
  std::string level = ZipWriter().add("hondo.txt", "hondo").bytes(dir / "t");
  for (const char* name : {"d.zip", "c.zip"})
    level = ZipWriter().add(name, level).add(std::string(name) + ".txt", name).bytes(dir / "t");
  ZipWriter().add("b.zip", level).write(dir / "a.zip");
  const auto r = read_path(dir / "a.zip");
  // a.zip, b.zip and c.zip are opened, which makes three; d.zip would be the fourth and is only
  // listed. The text beside d.zip comes before the one beside c.zip because c.zip is expanded
  // where it stands, ahead of its neighbour.
  EXPECT_EQ(r.text,
            "## b.zip/c.zip/d.zip.txt\n\nd.zip\n\n"
            "## b.zip/c.zip.txt\n\nc.zip\n\n"
            "## Otros elementos del archivo\n\n"
            "- b.zip/c.zip/d.zip (demasiado anidado)");
  EXPECT_EQ(r.avisos,
            (Warnings{"«b.zip/c.zip/d.zip» no se abrió: hay más de 3 archivos ZIP anidados"}));
}

TEST(ArchiveReader, AtMostTenThousandMembers) {
  ScratchDir dir;
  ZipWriter w;
  // Names run from f0.dat to f10000.dat, so f9999.dat is the 10000th member and the last one
  // allowed. The text file after them could be read by itself, so its absence shows that reading
  // stopped.
  for (int i = 0; i < 10001; ++i) w.add("f" + std::to_string(i) + ".dat", "");
  w.add("ultimo.txt", "nunca se lee");
  w.write(dir / "muchos.zip");
  const auto r = read_path(dir / "muchos.zip");
  EXPECT_EQ(r.text.find("nunca"), std::string::npos);
  EXPECT_NE(r.text.find("- f9999.dat"), std::string::npos);
  EXPECT_EQ(r.text.find("- f10000.dat"), std::string::npos);
  EXPECT_EQ(r.avisos,
            (Warnings{"el archivo ZIP tiene más de 10000 elementos; los demás no se leyeron"}));
}

TEST(ArchiveReader, EncryptedMembersAreListedAndReported) {
  ScratchDir dir;
  ZipWriter().add_encrypted("secreto.txt", "clave", "1234").write(dir / "c.zip");
  const auto r = read_path(dir / "c.zip");
  // An encrypted member is both listed and warned about, and the reading as a whole still
  // succeeds.
  EXPECT_EQ(r.text, "## Otros elementos del archivo\n\n- secreto.txt (cifrado)");
  EXPECT_EQ(r.avisos,
            (Warnings{"«secreto.txt» está cifrado dentro del archivo ZIP y no se pudo leer"}));
}

TEST(ArchiveReader, NamesInAnEastAsianCodePageAreReadInIt) {
  ScratchDir dir;
  ZipWriter w;
  // The names are stored as Shift_JIS bytes and must come out as UTF-8 headings. The check covers
  // the start of the text, which fixes the first two names and their order.
  for (const char* name : {"議事録.txt", "報告書_最終版.txt", "会議資料.txt", "設計書.txt", "仕様書.txt"})
    w.add_raw_name(tolvane::testing::encode(name, "Shift_JIS"), "x");
  w.write(dir / "sjis.zip");
  const std::string md = read_path(dir / "sjis.zip").text;
  EXPECT_EQ(md.rfind("## 議事録.txt\n\nx\n\n## 報告書_最終版.txt", 0), 0u) << md;
}

TEST(ArchiveReader, AFileThatIsNotAnArchiveFailsClearly) {
  ScratchDir dir;
  // The content does begin with "PK", so those two letters alone must not pass for an archive. The
  // reading fails with an error that names the file, instead of giving empty text.
  EXPECT_EQ(read_failure(dir.write("no.zip", "PK no lo es")),
            "«no.zip» no es un archivo ZIP válido o está dañado");
}

}  // namespace
