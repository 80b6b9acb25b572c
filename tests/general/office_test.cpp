// Old Word documents and presentations through LibreOffice: finding it,
// the message when it is missing, a LibreOffice that hangs, crashes or
// writes nothing, and real conversions of small fixtures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <string>

#include "general/office.hpp"
#include "reading.hpp"
#include "text/files.hpp"

namespace fs = std::filesystem;
using tolvane::general::find_office;
using tolvane::general::OfficeLookup;
using tolvane::general::OfficeSetup;
using tolvane::general::ReadOptions;
using tolvane::postprocess::Avisos;
using tolvane::testing::ScratchDir;

namespace {

const std::string kLegacy = TOLVANE_TEST_DATA "/general/legacy/";

// Writes a shell script that stands in for LibreOffice. It needs the execute permission, since
// find_office passes over a file without it.
fs::path program(const ScratchDir& dir, const std::string& name, const std::string& script) {
  const fs::path p = dir.write(name, "#!/bin/sh\n" + script + "\n");
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// The private folders go to a temporary folder of the test's own, so that
// what is left behind can be counted.
struct PrivateTemp {
  // TMPDIR belongs to the whole process, so this must exist before the reading it watches starts.
  // Declare it after the ScratchDir: locals are destroyed in reverse order, so the variable is
  // cleared before the folder's owner goes.
  explicit PrivateTemp(const ScratchDir& dir) : path(dir / "tmp") {
    fs::create_directories(path);
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~PrivateTemp() { ::unsetenv("TMPDIR"); }
  bool empty() const { return fs::is_empty(path); }
  fs::path path;
};

// Picks the reader by exact extension, so whatever is not ".ppt" goes to the Word reader, and
// turns the exception into its text. A conversion that unexpectedly succeeds gives "(no failure)",
// which holds none of the phrases the tests look for and so makes them fail visibly.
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

// Polls up to 100 times, 20 ms apart, so a process has about two seconds to disappear. A zombie
// counts as gone: it has ended and only waits for its parent to collect it.
bool process_gone(pid_t pid) {
  for (int k = 0; k < 100; ++k) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The command name stands in parentheses and may itself hold spaces or a ')', so the state is
    // looked for after the last one. In "123 (sleep) Z 1" that is at index 10 and the state at 12.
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
  // Four entries are tried: a relative one, bin with its non-executable soffice, an empty one, and
  // otro. Only the last gives a program, which also shows that the name libreoffice is accepted
  // beside soffice.
  EXPECT_EQ(find_office({"relativo:" + bin.string() + "::" + other.string(), {}}), libreoffice);
  const fs::path place = program(dir, "sitio/soffice", "exit 0");
  // The second list holds full paths of programs, not folders; one that does not exist is skipped.
  EXPECT_EQ(find_office({"", {dir / "no-existe", place}}), place);
  EXPECT_EQ(find_office({"", {}}), std::nullopt);
}

TEST(OfficeConversion, SaysWhatToInstallWhenLibreOfficeIsMissing) {
  ScratchDir dir;
  // With no search path and no usual places, LibreOffice counts as missing even on a machine that
  // has it. Each format must name its own package: writer for .doc, impress for .ppt.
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
  // In the script $! is the number of the background sleep, and wait keeps the shell alive beside
  // it. Without wait the script would exit at once instead of hanging.
  const fs::path office =
      program(dir, "soffice", "sleep 300 &\necho $! > '" + pid_file.string() + "'\nwait");
  PrivateTemp temp(dir);
  const auto start = std::chrono::steady_clock::now();
  const std::string message =
      failure(kLegacy + "documento.doc", OfficeSetup{OfficeLookup{"", {office}}, std::chrono::milliseconds(1500)});
  // Ten seconds leaves a slow machine ample room over the 1.5 s limit, yet is far below the 300 s
  // that waiting for the sleep would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(message.find("no terminó"), std::string::npos) << message;
  EXPECT_TRUE(temp.empty());
  // std::stoi stops at the newline that echo writes, and throws if the file is empty, so a script
  // that never noted its child fails the test.
  const pid_t child = std::stoi(tolvane::text::read_file(pid_file));
  EXPECT_TRUE(process_gone(child));
}

TEST(OfficeConversion, ReportsACrashOrAnEmptyResult) {
  ScratchDir dir;
  PrivateTemp temp(dir);
  // Three ways to fail: death by a signal ($$ is the script's own process), a non-zero exit whose
  // stderr text must reach the message, and a clean exit that writes no file.
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"kill -SEGV $$", "se cerró de forma inesperada"},
      {"echo 'Error: source file could not be loaded' >&2\nexit 1", "source file could not be loaded"},
      {"exit 0", "no pudo convertir"},
  };
  for (const auto& c : cases) {
    const fs::path office = program(dir, "soffice", c.script);
    const std::string message = failure(kLegacy + "documento.doc", OfficeSetup{OfficeLookup{"", {office}}});
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
  // Checked once after the three cases, so a folder left by one of them is enough to fail.
  EXPECT_TRUE(temp.empty());
}

TEST(OfficeConversion, ConvertsAWordDocumentThroughOurWordConverter) {
  if (!find_office(OfficeLookup::from_environment())) GTEST_SKIP() << "LibreOffice no está instalado";
  ScratchDir dir;
  PrivateTemp temp(dir);
  const auto r = tolvane::testing::read_path(kLegacy + "documento.doc");
  const std::string& md = r.texto;
  EXPECT_NE(md.find("# Informe de parámetros"), std::string::npos) << md;
  EXPECT_NE(md.find("max_retry_count"), std::string::npos) << md;
  EXPECT_NE(md.find("1. Primer paso\n2. Segundo paso\n3. Tercer paso"), std::string::npos) << md;
  EXPECT_NE(md.find("| timeout_ms | N/A |"), std::string::npos) << md;
  // The picture must be embedded in the Markdown itself, not linked as a file under assets/.
  EXPECT_NE(md.find("](data:image/png;base64,"), std::string::npos) << md;
  EXPECT_EQ(md.find("](assets/"), std::string::npos) << md;
  EXPECT_TRUE(temp.empty());
}

TEST(OfficeConversion, ConvertsAPresentationThroughThePresentationReader) {
  if (!find_office(OfficeLookup::from_environment())) GTEST_SKIP() << "LibreOffice no está instalado";
  ScratchDir dir;
  PrivateTemp temp(dir);
  const std::string md = tolvane::testing::read_path(kLegacy + "presentacion.ppt").texto;
  // npos is the largest value of its type, so a missing second title would pass the order check
  // below; that is why both are first required to be present.
  const auto first = md.find("Primera diapositiva"), second = md.find("Segunda diapositiva");
  EXPECT_NE(first, std::string::npos) << md;
  EXPECT_NE(md.find("buffer_size_kb vale 64"), std::string::npos) << md;
  EXPECT_NE(second, std::string::npos) << md;
  EXPECT_LT(first, second) << md;
  EXPECT_TRUE(temp.empty());
}
