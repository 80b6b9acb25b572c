// Old Word documents and presentations through LibreOffice: finding it,
// the message when it is missing, a LibreOffice that hangs, crashes or
// writes nothing, and real conversions of small fixtures.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "general/services/libreoffice.hpp"
#include "../reading.hpp"
#include "io/disk.hpp"

namespace fs = std::filesystem;
using tolvane::general::find_office;
using tolvane::general::OfficeLookup;
using tolvane::general::OfficeSetup;
using tolvane::general::ReadOptions;
using tolvane::postprocess::Warnings;
using tolvane::testing::ScratchDir;

namespace {

const std::string kLegacy = TOLVANE_TEST_DATA "/general/legacy/";

fs::path program(const ScratchDir& dir, const std::string& name, const std::string& script) {
  const fs::path p = dir.write(name, "#!/bin/sh\n" + script + "\n");
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// The private folders go to a temporary folder of the test's own, so that
// what is left behind can be counted.
struct PrivateTemp {
  explicit PrivateTemp(const ScratchDir& dir) : path(dir / "tmp") {
    fs::create_directories(path);
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~PrivateTemp() { ::unsetenv("TMPDIR"); }
  bool empty() const { return fs::is_empty(path); }
  fs::path path;
};

std::string failure(const fs::path& doc, const OfficeSetup& setup) {
  try {
    if (doc.extension() == ".ppt")
      tolvane::general::read_ppt_with(doc, ReadOptions{}, setup);
    else
      tolvane::general::read_doc_with(doc, ReadOptions{}, setup);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

bool process_gone(pid_t pid) {
  for (int k = 0; k < 100; ++k) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

TEST(OfficeLookup, SearchesAbsolutePathFoldersThenTheUsualPlaces) {
  ScratchDir dir;
  const fs::path bin = dir / "bin", other = dir / "otro";
  fs::create_directories(bin);
  fs::create_directories(other);
  dir.write("bin/soffice", "no ejecutable");  // not executable: passed over
  const fs::path libreoffice = program(dir, "otro/libreoffice", "exit 0");
  EXPECT_EQ(find_office({"relativo:" + bin.string() + "::" + other.string(), {}}), libreoffice);
  const fs::path place = program(dir, "sitio/soffice", "exit 0");
  EXPECT_EQ(find_office({"", {dir / "no-existe", place}}), place);
  EXPECT_EQ(find_office({"", {}}), std::nullopt);
}

TEST(OfficeConversion, SaysWhatToInstallWhenLibreOfficeIsMissing) {
  ScratchDir dir;
  const OfficeSetup nowhere{OfficeLookup{"", {}}};
  const std::string doc = failure(kLegacy + "documento.doc", nowhere);
  EXPECT_NE(doc.find("para convertir archivos .doc hace falta LibreOffice"), std::string::npos) << doc;
  EXPECT_NE(doc.find("sudo apt install libreoffice-writer-nogui"), std::string::npos) << doc;
  const std::string ppt = failure(kLegacy + "presentacion.ppt", nowhere);
  EXPECT_NE(ppt.find("para convertir archivos .ppt hace falta LibreOffice"), std::string::npos) << ppt;
  EXPECT_NE(ppt.find("sudo apt install libreoffice-impress-nogui"), std::string::npos) << ppt;
}

TEST(OfficeConversion, KillsALibreOfficeThatHangsAndLeavesNothingBehind) {
  ScratchDir dir;
  // The fake starts a child of its own, as LibreOffice's launcher does,
  // and notes its number; both must be gone when the reader gives up.
  const fs::path pid_file = dir / "hijo.pid";
  const fs::path office =
      program(dir, "soffice", "sleep 300 &\necho $! > '" + pid_file.string() + "'\nwait");
  PrivateTemp temp(dir);
  const auto start = std::chrono::steady_clock::now();
  const std::string message =
      failure(kLegacy + "documento.doc", OfficeSetup{OfficeLookup{"", {office}}, std::chrono::milliseconds(1500)});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(message.find("no terminó"), std::string::npos) << message;
  EXPECT_TRUE(temp.empty());
  const pid_t child = std::stoi(tolvane::io::read_file(pid_file));
  EXPECT_TRUE(process_gone(child));
}

TEST(OfficeConversion, ReportsACrashOrAnEmptyResult) {
  ScratchDir dir;
  PrivateTemp temp(dir);
  // What LibreOffice writes (English, a crash's backtrace) stays out of the
  // message, which goes to the log.
  // A crash may come from the memory bound, which the message names.
  const char* kCrashed =
      "LibreOffice terminó de forma anormal al convertir «documento.doc» (quizá por pasar su límite de memoria, "
      "1,5 GiB por archivo)";
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"kill -SEGV $$", kCrashed},
      {"echo 'Fatal exception: Signal 6' >&2\necho '/usr/lib/libreoffice/program/libuno_sal.so.3(+0x3c5d2)' >&2\n"
       "echo 'soffice_main+0x126' >&2\nexit 134",
       kCrashed},
      {"echo 'Warning: failed to launch javaldx - java may not function correctly' >&2\n"
       "echo 'Error: source file could not be loaded' >&2\nexit 1",
       "LibreOffice no pudo convertir «documento.doc»"},
      {"exit 0", "LibreOffice no pudo convertir «documento.doc»"},
  };
  for (const auto& c : cases) {
    const fs::path office = program(dir, "soffice", c.script);
    EXPECT_EQ(failure(kLegacy + "documento.doc", OfficeSetup{OfficeLookup{"", {office}}}), c.expected);
  }
  EXPECT_TRUE(temp.empty());
}

// LibreOffice runs in a session of its own (no terminal it could type
// into) under its memory bound; the stand-in crashes when both hold, as
// LibreOffice does when the bound stops it.
TEST(OfficeConversion, RunsLibreOfficeAloneUnderItsMemoryBound) {
  ScratchDir dir;
  PrivateTemp temp(dir);
  const fs::path office = program(dir, "soffice",
                                  "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ ] && [ \"$(ulimit -v)\" = 1572864 ] && "
                                  "kill -SEGV $$\nexit 0");
  EXPECT_EQ(failure(kLegacy + "documento.doc", OfficeSetup{OfficeLookup{"", {office}}}),
            "LibreOffice terminó de forma anormal al convertir «documento.doc» (quizá por pasar su límite de "
            "memoria, 1,5 GiB por archivo)");
  EXPECT_TRUE(temp.empty());
}

// A LibreOffice that comes near its memory bound and then gives up without
// a result (as it does when an allocation fails while it writes) has run
// out of memory, and the failure says so, naming the bound.
TEST(OfficeConversion, SaysWhenLibreOfficeRanOutOfItsMemory) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "sin python3 para el sustituto de LibreOffice";
  ScratchDir dir;
  PrivateTemp temp(dir);
  // 1,400 MiB of address space, reserved but never touched.
  const fs::path office = program(
      dir, "soffice", "exec /usr/bin/python3 -c 'import mmap, time; m = mmap.mmap(-1, 1400 << 20); time.sleep(1)'");
  EXPECT_EQ(failure(kLegacy + "documento.doc", OfficeSetup{OfficeLookup{"", {office}}}),
            "LibreOffice necesitó más memoria de la que tiene permitida (1,5 GiB por archivo) al convertir "
            "«documento.doc» y no terminó");
  EXPECT_TRUE(temp.empty());
}

TEST(OfficeConversion, ConvertsAWordDocumentThroughOurWordConverter) {
  if (!find_office(OfficeLookup::from_environment())) GTEST_SKIP() << "LibreOffice no está instalado";
  ScratchDir dir;
  PrivateTemp temp(dir);
  const auto r = tolvane::testing::read_path(kLegacy + "documento.doc");
  const std::string& md = r.text;
  EXPECT_NE(md.find("# Informe de parámetros"), std::string::npos) << md;
  EXPECT_NE(md.find("max_retry_count"), std::string::npos) << md;
  EXPECT_NE(md.find("1. Primer paso\n2. Segundo paso\n3. Tercer paso"), std::string::npos) << md;
  EXPECT_NE(md.find("| timeout_ms | N/A |"), std::string::npos) << md;
  EXPECT_NE(md.find("](data:image/png;base64,"), std::string::npos) << md;
  EXPECT_EQ(md.find("](assets/"), std::string::npos) << md;
  EXPECT_TRUE(temp.empty());
}

TEST(OfficeConversion, ConvertsAPresentationThroughThePresentationReader) {
  if (!find_office(OfficeLookup::from_environment())) GTEST_SKIP() << "LibreOffice no está instalado";
  ScratchDir dir;
  PrivateTemp temp(dir);
  const std::string md = tolvane::testing::read_path(kLegacy + "presentacion.ppt").text;
  const auto first = md.find("Primera diapositiva"), second = md.find("Segunda diapositiva");
  EXPECT_NE(first, std::string::npos) << md;
  EXPECT_NE(md.find("buffer_size_kb vale 64"), std::string::npos) << md;
  EXPECT_NE(second, std::string::npos) << md;
  EXPECT_LT(first, second) << md;
  EXPECT_TRUE(temp.empty());
}

// OpenDocument files and RTF, which LibreOffice also reads: each comes out
// as its Word, Excel or PowerPoint counterpart would through our own
// converters (the fixtures were saved by LibreOffice from the sources of
// the .doc, .xls and .ppt ones).
TEST(OfficeConversion, ConvertsOpenDocumentAndRtfThroughOurOwnConverters) {
  if (!find_office(OfficeLookup::from_environment())) GTEST_SKIP() << "LibreOffice no está instalado";
  ScratchDir dir;
  PrivateTemp temp(dir);
  struct Case {
    const char* file;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {"documento.odt",
       {"# Informe de parámetros", "max_retry_count", "1. Primer paso\n2. Segundo paso\n3. Tercer paso",
        "| timeout_ms | N/A |", "](data:image/png;base64,"}},
      {"documento.rtf", {"max_retry_count", "1. Primer paso\n2. Segundo paso\n3. Tercer paso", "| timeout_ms | N/A |"}},
      {"libro.ods", {"## Datos", "| texto | N/A |", "| vacío |   |", "| fecha | 2024-01-05 |"}},
      {"presentacion.odp", {"Primera diapositiva", "buffer_size_kb vale 64", "Segunda diapositiva"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string md = tolvane::testing::read_path(kLegacy + c.file).text;
    for (const char* e : c.expected) EXPECT_NE(md.find(e), std::string::npos) << e << "\n" << md;
    EXPECT_EQ(md.find("](assets/"), std::string::npos) << md;
  }
  EXPECT_TRUE(temp.empty());
}

// ---------------------------------------------------------------------------
// What a hostile old file names outside itself.

namespace {

// A server on 127.0.0.1 that counts the connections made to it and answers
// each with a small picture, as a web server holding what a document links
// to would.
class LocalServer {
 public:
  LocalServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no se pudo abrir el servidor de prueba");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections_;
      static const char kAnswer[] = "HTTP/1.0 200 OK\r\nContent-Type: text/css\r\n\r\np { color: red }\n";
      [[maybe_unused]] const auto sent = ::write(client, kAnswer, sizeof kAnswer - 1);
      ::close(client);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A PNG of 2 × 2 red pixels.
std::string small_png() {
  static const unsigned char kBytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00,
      0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x44, 0x0c, 0x10, 0x0a, 0x00, 0x1f,
      0xee, 0x03, 0xfd, 0x8b, 0x5f, 0x14, 0xd4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60,
      0x82};
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

}  // namespace

// An RTF or an HTML file named .doc or .ppt makes LibreOffice take in what it
// links to: a picture on this machine, a style sheet and pictures on a web
// server. In its sandbox it reaches none of them, and it writes nothing
// outside its private folder (no ~/.cache/dconf in the home it was given).
TEST(OfficeConversion, ReadsNothingAHostileFileNamesAndRequestsNothing) {
  if (!find_office(OfficeLookup::from_environment())) GTEST_SKIP() << "LibreOffice no está instalado";
  if (!tolvane::general::office_sandboxed())
    GTEST_SKIP() << "bubblewrap no puede aislar LibreOffice aquí; sin él solo valen los ajustes del perfil";
  ScratchDir dir;
  PrivateTemp temp(dir);
  const fs::path home = dir / "casa";
  fs::create_directories(home);
  const char* saved_home = std::getenv("HOME");
  const std::string old_home = saved_home != nullptr ? saved_home : "";
  ::setenv("HOME", home.c_str(), 1);
  LocalServer server;
  const std::string web = "http://127.0.0.1:" + std::to_string(server.port());
  const fs::path picture = dir.write("secreto.png", small_png());
  struct Case {
    const char* name;
    std::string bytes;
    const char* kept;  // text the conversion keeps, when it converts
  };
  const Case cases[] = {
      {"rtf.doc",
       R"({\rtf1\ansi Antes {\field{\*\fldinst INCLUDEPICTURE ")" + picture.string() +
           R"(" \* MERGEFORMAT}{\fldrslt }} medio {\field{\*\fldinst INCLUDEPICTURE ")" + web +
           R"(/remota.png" \d}{\fldrslt }} despues\par})",
       "Antes"},
      {"html.doc",
       "<html><head><link rel=\"stylesheet\" href=\"" + web + "/estilo.css\"></head><body><p>Hola</p><img src=\"" +
           web + "/remota.png\"><img src=\"file://" + picture.string() + "\"><img src=\"" + picture.string() +
           "\"></body></html>",
       "Hola"},
      {"html.ppt",
       "<html><head><link rel=\"stylesheet\" href=\"" + web + "/diapositiva.css\"></head><body><h1>Diapositiva</h1>"
       "<img src=\"" + web + "/fondo.png\"><img src=\"file://" + picture.string() + "\"></body></html>",
       "Diapositiva"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path doc = dir.write(c.name, c.bytes);
    std::string md;
    try {
      md = tolvane::testing::read_path(doc).text;
      EXPECT_NE(md.find(c.kept), std::string::npos) << md;
    } catch (const std::exception& e) {
      // LibreOffice may refuse the file as well; what matters is what it
      // did not reach.
      md = e.what();
    }
    EXPECT_EQ(md.find("data:image"), std::string::npos) << md;
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_TRUE(fs::is_empty(home));
  if (saved_home != nullptr) ::setenv("HOME", old_home.c_str(), 1);
  else ::unsetenv("HOME");
  EXPECT_TRUE(temp.empty());
}

// ---------------------------------------------------------------------------
// One LibreOffice for the run's files.

namespace {

using tolvane::general::OfficeBatch;

// A LibreOffice that "converts" by copying each input to the output folder
// under the target format's extension (with the record that ends a ZIP
// file, by which a finished package is known), in the order given, and that hangs,
// crashes or refuses a file by what the file says. Each start adds a line
// to `starts`.
fs::path fake_batch_office(const ScratchDir& dir, const fs::path& starts) {
  return program(dir, "soffice",
                 "echo inicio >> '" + starts.string() + "'\n" +
                     R"(fmt=; out=
while [ $# -gt 0 ]; do
  case "$1" in
    --convert-to) fmt=$2; shift 2 ;;
    --outdir) out=$2; shift 2 ;;
    -*) shift ;;
    *) f=$1; shift
       if grep -q CUELGA "$f"; then sleep 300 & echo $! > "$(dirname "$out")/../../hijo.pid"; wait; fi
       if grep -q ROMPE "$f"; then kill -SEGV $$; fi
       if grep -q RECHAZA "$f"; then echo "Error: source file could not be loaded" >&2; continue; fi
       b=$(basename "$f"); o="$out/${b%.*}.$fmt"; cat "$f" > "$o"; printf '\nPK\005\006' >> "$o" ;;
  esac
done)");
}

int lines_in(const fs::path& file) {
  std::ifstream in(file);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// What the batch hands on for `source`: the converted bytes, "(alone)" when
// the reader must convert it itself, or the failure.
std::string taken(OfficeBatch& batch, const fs::path& source) {
  try {
    const auto conversion = batch.take(source);
    if (!conversion) return "(alone)";
    EXPECT_TRUE(fs::is_directory(conversion->scratch()));
    const std::string bytes = tolvane::io::read_file(conversion->output());
    return bytes.substr(0, bytes.rfind("\nPK"));
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

TEST(OfficeBatch, ConvertsTheRunsFilesInAsFewProcessesAsTheirFormatsAllow) {
  ScratchDir dir;
  PrivateTemp temp(dir);
  const fs::path starts = dir / "arranques.txt";
  const fs::path office = fake_batch_office(dir, starts);
  // Two sources with one name, and a format change midway; files of other
  // kinds are not the batch's.
  const std::vector<fs::path> sources = {dir.write("a/informe.doc", "uno"), dir.write("b/informe.DOC", "dos"),
                                         dir.write("c/notas.txt", "no"), dir.write("c/charla.ppt", "tres"),
                                         dir.write("c/otra.ppt", "cuatro")};
  {
    OfficeBatch batch(office, sources, std::chrono::seconds(30));
    EXPECT_EQ(taken(batch, sources[0]), "uno");
    EXPECT_EQ(taken(batch, sources[1]), "dos");
    EXPECT_EQ(taken(batch, sources[2]), "(alone)");
    EXPECT_EQ(taken(batch, sources[3]), "tres");
    EXPECT_EQ(taken(batch, sources[4]), "cuatro");
    EXPECT_EQ(taken(batch, sources[4]), "(alone)");  // taken once only
    EXPECT_EQ(batch.processes_started(), 2);
  }
  EXPECT_EQ(lines_in(starts), 2);
  EXPECT_TRUE(temp.empty());

  // A cap on the files per process.
  std::vector<fs::path> many;
  for (int i = 0; i < 5; ++i) many.push_back(dir.write("m/d" + std::to_string(i) + ".doc", std::to_string(i)));
  {
    OfficeBatch batch(office, many, std::chrono::seconds(30), 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(taken(batch, many[i]), std::to_string(i));
    EXPECT_EQ(batch.processes_started(), 3);
  }
  EXPECT_TRUE(temp.empty());
}

TEST(OfficeBatch, RestartsAfterACrashAndLeavesRefusedFilesToTheirOwnConversion) {
  ScratchDir dir;
  PrivateTemp temp(dir);
  const fs::path office = fake_batch_office(dir, dir / "arranques.txt");
  struct Case {
    const char* name;
    std::vector<std::string> contents;
    std::vector<std::string> expected;
    int processes;
  } cases[] = {
      {"crash", {"uno", "ROMPE", "tres", "cuatro"}, {"uno", "(alone)", "tres", "cuatro"}, 2},
      {"crash first", {"ROMPE", "dos"}, {"(alone)", "dos"}, 2},
      {"refused", {"uno", "RECHAZA", "tres"}, {"uno", "(alone)", "tres"}, 1},
      {"refused last", {"uno", "RECHAZA"}, {"uno", "(alone)"}, 1},
  };
  for (const auto& c : cases) {
    std::vector<fs::path> sources;
    for (std::size_t i = 0; i < c.contents.size(); ++i)
      sources.push_back(dir.write(std::string(c.name) + "/d" + std::to_string(i) + ".doc", c.contents[i]));
    OfficeBatch batch(office, sources, std::chrono::seconds(30));
    for (std::size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(taken(batch, sources[i]), c.expected[i]) << c.name;
    EXPECT_EQ(batch.processes_started(), c.processes) << c.name;
  }
  EXPECT_TRUE(temp.empty());
}

TEST(OfficeBatch, AHangFailsItsFileWithinTheLimitAndTheRestGoOn) {
  ScratchDir dir;
  PrivateTemp temp(dir);
  const fs::path office = fake_batch_office(dir, dir / "arranques.txt");
  const std::vector<fs::path> sources = {dir.write("uno.doc", "uno"), dir.write("lento.doc", "CUELGA"),
                                         dir.write("tres.doc", "tres")};
  const auto start = std::chrono::steady_clock::now();
  {
    OfficeBatch batch(office, sources, std::chrono::milliseconds(1500));
    EXPECT_EQ(taken(batch, sources[0]), "uno");
    EXPECT_EQ(taken(batch, sources[1]), "LibreOffice no terminó de convertir «lento.doc» en 1 s y se detuvo");
    EXPECT_EQ(taken(batch, sources[2]), "tres");
    EXPECT_EQ(batch.processes_started(), 2);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(temp.empty());
  const pid_t child = std::stoi(tolvane::io::read_file(temp.path / ".." / "hijo.pid"));
  EXPECT_TRUE(process_gone(child));
}

TEST(OfficeBatch, EndingTheRunOrTheProgramStopsLibreOffice) {
  ScratchDir dir;
  PrivateTemp temp(dir);
  const fs::path office = fake_batch_office(dir, dir / "arranques.txt");
  const std::vector<fs::path> sources = {dir.write("lento.doc", "CUELGA"), dir.write("otro.doc", "dos")};
  const fs::path pid_file = temp.path / ".." / "hijo.pid";
  auto wait_for_child = [&] {
    for (int k = 0; k < 500 && !fs::exists(pid_file); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the number written in full
    return std::stoi(tolvane::io::read_file(pid_file));
  };
  {
    // The run ends (the batch is destroyed) while LibreOffice is on a file.
    const auto start = std::chrono::steady_clock::now();
    {
      OfficeBatch batch(office, sources, std::chrono::seconds(120));
      wait_for_child();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(process_gone(std::stoi(tolvane::io::read_file(pid_file))));
    EXPECT_TRUE(temp.empty());
  }
  fs::remove(pid_file);
  {
    // The program ends in a hurry: every LibreOffice goes, and the private
    // folders with them.
    OfficeBatch batch(office, sources, std::chrono::seconds(120));
    const pid_t child = wait_for_child();
    tolvane::general::kill_office_processes();
    EXPECT_TRUE(process_gone(child));
    tolvane::io::remove_temporaries();
    EXPECT_TRUE(temp.empty());
  }
}

TEST(OfficeBatch, TheGeneralConverterReadsARunsOldFilesThroughOneLibreOffice) {
  if (!find_office(OfficeLookup::from_environment())) GTEST_SKIP() << "LibreOffice no está instalado";
  ScratchDir dir;
  PrivateTemp temp(dir);
  const std::vector<fs::path> files = {kLegacy + "documento.doc", dir.write("copia.doc", tolvane::io::read_file(kLegacy + "documento.doc")),
                                       kLegacy + "presentacion.ppt"};
  tolvane::general::GeneralConverter converter;
  converter.begin_run(files);
  for (const auto& file : files) {
    Warnings avisos;
    const std::string md = converter.convert_with_warnings(file, true, avisos);
    if (file.extension() == ".doc") {
      EXPECT_NE(md.find("1. Primer paso\n2. Segundo paso\n3. Tercer paso"), std::string::npos) << md;
      EXPECT_NE(md.find("](data:image/png;base64,"), std::string::npos) << md;
    } else {
      EXPECT_NE(md.find("buffer_size_kb vale 64"), std::string::npos) << md;
    }
  }
  converter.end_run();
  EXPECT_TRUE(temp.empty());
}
