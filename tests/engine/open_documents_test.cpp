/*
 * Checks how documents open in Office are noticed and what the user is asked before they are
 * converted. archivo_bloqueado looks for a lock file beside one document;
 * confirmar_archivos_abiertos deals with a whole queue, logs a line per open file, asks one
 * question and returns the answer as proceed, together with the set of open paths. The helpers
 * that sort the names and lay out the list are also checked alone.
 */
#include "engine/open_documents.hpp"

#include <gtest/gtest.h>

#include "../support/scratch_dir.hpp"
#include "fakes.hpp"

namespace e = tolvane::engine;
using tolvane::testing::RecordingReporter;
using tolvane::testing::ScratchDir;

namespace {

TEST(LockFiles, FindsTheLockFilesOfExcelAndWord) {
  struct Case {
    const char* source;
    const char* lock;  // nullptr: none
    bool open;
  };
  // In "ñandú.docx" the first letter takes two bytes in UTF-8, so dropping two bytes would give
  // "~$andú.docx" and miss the lock. The last row shows that the lock's name has to match to its
  // end.
  const Case cases[] = {
      {"T22.xlsx", "~$T22.xlsx", true},           // Excel: the full name
      {"Documento.docx", "~$cumento.docx", true},  // Word: the first two characters dropped
      {"ñandú.docx", "~$ndú.docx", true},          // characters, not bytes
      {"ab", "~$", true},                          // two characters or fewer leave "~$"
      {"Informe.docx", nullptr, false},
      {"Informe.docx", "~$Informe.docx.bak", false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write(c.source, "x");
    if (c.lock) dir.write(c.lock, "");
    EXPECT_EQ(e::archivo_bloqueado(dir / c.source), c.open) << c.source;
  }
  // A folder that does not exist means not open, and no exception.
  EXPECT_FALSE(e::archivo_bloqueado("/no/existe/a.docx"));
}

TEST(OfficeCheck, NineOpenFilesAreAllLoggedAndEightListed) {
  ScratchDir dir;
  std::vector<std::string> queue;
  for (const char* name : {"b.docx", "Z.xlsx", "a.docx", "Á.docx", "c.docx", "d.docx", "e.docx",
                           "f.docx", "g.docx", "libre.docx"}) {
    queue.push_back(tolvane::io::path_text(dir.write(name, "x")));
    // The nine locks carry the full name, the Excel form, even for .docx. libre.docx gets none and
    // is queued last, so queue.back() below is the one free file.
    if (std::string(name) != "libre.docx") dir.write(std::string("~$") + name, "");
  }
  RecordingReporter reporter;
  reporter.answer = false;
  const auto check = e::confirmar_archivos_abiertos(queue, reporter);
  EXPECT_FALSE(check.proceed);
  // The set of open files is filled even when the answer is no.
  EXPECT_EQ(check.bloqueados.size(), 9u);
  EXPECT_EQ(check.bloqueados.count(queue.back()), 0u);
  // By code point: capitals first, accented letters last.
  EXPECT_EQ(reporter.lines, (std::vector<std::string>{
                                "⚠ Z.xlsx está abierto en Office.", "⚠ a.docx está abierto en Office.",
                                "⚠ b.docx está abierto en Office.", "⚠ c.docx está abierto en Office.",
                                "⚠ d.docx está abierto en Office.", "⚠ e.docx está abierto en Office.",
                                "⚠ f.docx está abierto en Office.", "⚠ g.docx está abierto en Office.",
                                "⚠ Á.docx está abierto en Office."}));
  // Nine open files make one question, with eight names and "1 más" for the ninth.
  ASSERT_EQ(reporter.questions.size(), 1u);
  EXPECT_EQ(reporter.questions[0],
            "Hay archivos abiertos en Office\n"
            "Estos archivos están abiertos ahora mismo en Word o Excel:\n"
            "\n"
            "   • Z.xlsx\n   • a.docx\n   • b.docx\n   • c.docx\n"
            "   • d.docx\n   • e.docx\n   • f.docx\n   • g.docx\n"
            "   • …y 1 más\n"
            "\n"
            "Lo que se convierta será la última versión guardada en disco, que puede no incluir los "
            "cambios que tienes en pantalla.\n"
            "\n"
            "Ciérralos para exportar la versión más reciente.\n"
            "\n"
            "¿Continuar de todos modos?");
  // The logged lines come before the question.
  EXPECT_EQ(reporter.events.size(), 9u);
}

TEST(OfficeCheck, NothingOpenAsksNothing) {
  ScratchDir dir;
  RecordingReporter reporter;
  const auto check =
      e::confirmar_archivos_abiertos({tolvane::io::path_text(dir.write("a.docx", "x"))}, reporter);
  EXPECT_TRUE(check.proceed);
  EXPECT_TRUE(check.bloqueados.empty());
  EXPECT_TRUE(reporter.events.empty());
  EXPECT_TRUE(reporter.questions.empty());
}

TEST(OfficeCheck, ListingOfFewNamesAndRepeatedNames) {
  // Equal names stay as separate lines, so the list still shows how many files are open.
  EXPECT_EQ(e::open_files_listing({"a.docx", "a.docx"}), "   • a.docx\n   • a.docx");
  EXPECT_EQ(e::open_files_listing({}), "");
  // Sorting goes by the file name without its folder: B.docx comes first although its path is
  // given last.
  EXPECT_EQ(e::open_file_names({"/x/b/a.docx", "/x/a/a.docx", "/x/B.docx"}),
            (std::vector<std::string>{"B.docx", "a.docx", "a.docx"}));
  // One name, one line of the log and of the listing.
  EXPECT_EQ(e::open_file_names({"/x/dos\nlíneas.docx"}), (std::vector<std::string>{"dos\\nlíneas.docx"}));
}

}  // namespace
