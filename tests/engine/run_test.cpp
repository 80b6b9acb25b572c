/*
 * Runs convert_all over files in a scratch folder and checks the files written, the log and the
 * counts. The RunTest fixture builds an engine from fakes that echo each source's bytes, so the
 * content a test writes decides whether a file converts, fails or comes out blank. run() passes
 * the paths to convert_all, and RecordingReporter keeps the resulting lines and events in order.
 * The tests cover destination names and picture prefixes, log escaping, sources and linked files
 * that must stay untouched, failed writes, special files, concurrent runs and several jobs within
 * one run.
 */
#include "engine/run.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "../support/full_disk.hpp"
#include "../support/scratch_dir.hpp"
#include "../support/unprivileged.hpp"
#include "fakes.hpp"
#include "markdown/numbers.hpp"
#include "postprocess/conventions.hpp"
#include "text/base64.hpp"
#include "io/disk.hpp"

namespace e = tolvane::engine;
namespace fs = std::filesystem;
using tolvane::postprocess::ConversionResult;
using tolvane::testing::FakeGeneral;
using tolvane::testing::listing;
using tolvane::testing::RecordingReporter;
using tolvane::testing::ScratchDir;
using tolvane::io::path_text;
using tolvane::io::read_file;

namespace {

// Every fake converter takes the file's own bytes as its text: "FALLA" makes
// it fail, "AVISO" gives it a warning, blank bytes a blank result.
ConversionResult from_content(const fs::path& p, const char* warning) {
  std::string content = read_file(p);
  // Checked first, so a file that holds both words fails and gives no warning.
  if (content.find("FALLA") != std::string::npos) throw std::runtime_error("roto");
  ConversionResult r{content, {}};
  if (content.find("AVISO") != std::string::npos) r.avisos.push_back(warning);
  return r;
}

// Shared state for the run tests. The engine has no spreadsheet converter, and its Word lambda
// uses the fixture's members, so a test can swap a slot or set on_docx_ before it calls run(). The
// reporter and prefixes_ gather over all runs of one test; run() does not clear them.
class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    // This slot hands back a bare string, so "AVISO" in a .txt file gives no warning; tests that
    // want one use a .docx.
    engine_.md_converter = std::make_unique<FakeGeneral>(
        [](const fs::path& p) { return from_content(p, "aviso general").text; });
    engine_.autolink = [](std::string_view t) { return std::string(t); };
    engine_.pdf_to_markdown = [](const fs::path& p, const fs::path&, const std::string&) { return from_content(p, ""); };
    engine_.docx_to_markdown = [this](const fs::path& p, const fs::path&, const std::string& base) {
      // Noted before the hook and the read, so the prefix is kept even when the conversion then
      // fails.
      prefixes_.push_back(base);
      // Runs once the conversion has begun but before the source is read, which lets a test delete
      // the source or block the destination midway.
      if (on_docx_) on_docx_(p);
      return from_content(p, "aviso de Word");
    };
  }

  // Uses the non-Windows rules unless told otherwise, so names that differ only in case count as
  // different. While output_ is unset, results land beside their source.
  e::RunCounts run(const std::vector<fs::path>& files, e::Platform platform = e::Platform{false}) {
    std::vector<std::string> texts;
    for (const auto& f : files) texts.push_back(path_text(f));
    return e::convert_all(engine_, texts, output_, bloqueados_, reporter_, platform);
  }

  // The log lines about files, without the per-file heading and the summary.
  std::vector<std::string> file_lines() const {
    std::vector<std::string> out;
    // Details about a file are indented by three spaces, while a heading begins with a bracket, as
    // in "[1/3]", and the summary with a newline.
    for (const auto& l : reporter_.lines)
      if (l.rfind("   ", 0) == 0) out.push_back(l);
    return out;
  }

  // Call it after the run: file_size and canonical both throw when the file is missing. The size
  // comes from the disk, so it counts the bytes as stored.
  std::string saved_line(const fs::path& dest) const {
    return "   ✅ Guardado (" + tolvane::markdown::with_thousands(fs::file_size(dest)) +
           " bytes) en: " + path_text(fs::canonical(dest));
  }

  ScratchDir dir_;
  e::Engine engine_;
  e::OutputFolder output_;
  // Paths, as text, of sources held open in Office; a file listed here gets the warning that its
  // copy may lack the latest changes.
  std::set<std::string> bloqueados_;
  RecordingReporter reporter_;
  // Prefixes handed to the Word converter, in call order.
  std::vector<std::string> prefixes_;
  // Optional hook; the Word fake skips it while it is empty.
  std::function<void(const fs::path&)> on_docx_;
};

// One file for each way to end, so each counter reaches 1. The event list fixes the order as well:
// a file gives its status, heading and result before progress moves on, and the summary comes
// before done.
TEST_F(RunTest, ReportsEachFileInOrderAndTheSummary) {
  auto a = dir_.write("a.txt", "  Hola\n\n\n\nmundo  \n\n");
  auto blank = dir_.write("vacio.txt", " \n\t\n");
  auto failing = dir_.write("falla.txt", "FALLA");
  const auto counts = run({a, blank, failing});
  EXPECT_EQ(counts.ok, 1u);
  EXPECT_EQ(counts.vacios, 1u);
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(read_file(dir_ / "a.md"), "Hola\n\nmundo\n");  // cleaned
  EXPECT_FALSE(fs::exists(dir_ / "vacio.md"));
  EXPECT_FALSE(fs::exists(dir_ / "falla.md"));
  const std::string summary = "Convertidos: 1  |  Sin texto: 1  |  Con error: 1";
  EXPECT_EQ(reporter_.events,
            (std::vector<std::string>{
                "progress:0/3",
                "status:[1/3] a.txt",
                "log:[1/3] Procesando: a.txt",
                "log:" + saved_line(dir_ / "a.md"),
                "progress:1/3",
                "status:[2/3] vacio.txt",
                "log:[2/3] Procesando: vacio.txt",
                "log:   ⚠ Sin texto extraíble (¿escaneado o imagen sin OCR?). No se genera archivo.",
                "progress:2/3",
                "status:[3/3] falla.txt",
                "log:[3/3] Procesando: falla.txt",
                "log:   ❌ Error con falla.txt: roto",
                "progress:3/3",
                "log:\nListo. " + summary,
                "status:Terminado — " + summary,
                "done:1,1,1",
            }));
  // The failing file leaves a diagnostic; the blank one does not.
  EXPECT_EQ(reporter_.diagnostics.size(), 1u);
}

TEST_F(RunTest, AnEmptyRunStillReportsItsSummary) {
  run({});
  EXPECT_EQ(reporter_.events,
            (std::vector<std::string>{"progress:0/0",
                                      "log:\nListo. Convertidos: 0  |  Sin texto: 0  |  Con error: 0",
                                      "status:Terminado — Convertidos: 0  |  Sin texto: 0  |  Con error: 0",
                                      "done:0,0,0"}));
}

TEST_F(RunTest, ASecondSourceWithTheSameStemGetsItsExtensionInTheName) {
  dir_.write("a.md", "de una ejecución anterior");
  auto docx = dir_.write("a.docx", "Word");
  auto pdf = dir_.write("a.pdf", "PDF");
  auto pdf2 = dir_.write("otra/a.pdf", "PDF 2");
  output_.set(path_text(dir_.path()));
  run({docx, pdf, pdf2});
  EXPECT_EQ(read_file(dir_ / "a.md"), "Word\n");  // an earlier a.md is replaced silently
  EXPECT_EQ(read_file(dir_ / "a_pdf.md"), "PDF\n");
  EXPECT_EQ(read_file(dir_ / "a_pdf_2.md"), "PDF 2\n");  // a third is numbered, never written over
  EXPECT_EQ(file_lines(),
            (std::vector<std::string>{
                saved_line(dir_ / "a.md"),
                "   ⚠ Ya existía un .md con ese nombre; se guarda como a_pdf.md",
                saved_line(dir_ / "a_pdf.md"),
                "   ⚠ Ya existía un .md con ese nombre; se guarda como a_pdf_2.md",
                saved_line(dir_ / "a_pdf_2.md"),
            }));
}

// Every source of a run keeps its own .md and its own pictures, whatever
// names the others took before it in the same folder.
TEST_F(RunTest, NoFileOfARunReplacesAnother) {
  // Wraps each source's bytes as one inline image, so a picture on disk can be matched to its
  // source byte for byte.
  engine_.md_converter = std::make_unique<FakeGeneral>([](const fs::path& p) {
    return "texto\n\n![](data:image/png;base64," + tolvane::text::encode_base64(read_file(p)) + ")";
  });
  struct Case {
    const char* name;
    std::vector<const char*> sources;  // each file's bytes are its own path
    bool windows;
    std::vector<const char*> md;       // in queue order
    std::vector<const char*> pictures;
  };
  // Markdown names and picture prefixes are claimed separately. In the second case
  // informe_pptx_2.txt takes informe_pptx_2.md through its own stem, so the last informe.pptx
  // moves on to 3. In the last case a+b has the slug a_b, already used, and gets the prefix a_b_2;
  // a_b_2.html keeps that name for its .md but has to store its picture as a_b_2_2_img01.png.
  const Case cases[] = {
      {"three of one name from three folders",
       {"a/informe.pptx", "b/informe.pptx", "c/informe.pptx"},
       false,
       {"informe.md", "informe_pptx.md", "informe_pptx_2.md"},
       {"informe_img01.png", "informe_pptx_img01.png", "informe_pptx_2_img01.png"}},
      {"a name taken by a source before the numbering reaches it",
       {"a/informe.pptx", "b/informe.pptx", "informe_pptx_2.txt", "c/informe.pptx"},
       false,
       {"informe.md", "informe_pptx.md", "informe_pptx_2.md", "informe_pptx_3.md"},
       {"informe_img01.png", "informe_pptx_img01.png", "informe_pptx_2_img01.png", "informe_pptx_3_img01.png"}},
      {"names that differ in case only, on Windows",
       {"a/Informe.pptx", "b/informe.pptx", "c/INFORME.PPTX"},
       true,
       {"Informe.md", "informe_pptx.md", "INFORME_PPTX_2.md"},
       {"Informe_img01.png", "informe_pptx_img01.png", "INFORME_PPTX_2_img01.png"}},
      {"names that differ in case only, elsewhere",
       {"a/Informe.pptx", "b/informe.pptx"},
       false,
       {"Informe.md", "informe.md"},
       {"Informe_img01.png", "informe_img01.png"}},
      {"stems with one slug",
       {"a b.html", "a+b.html", "a  b.html"},
       false,
       {"a b.md", "a+b.md", "a  b.md"},
       {"a_b_img01.png", "a_b_2_img01.png", "a_b_3_img01.png"}},
      {"a numbered prefix that is another file's own",
       {"a b.html", "a+b.html", "a_b_2.html"},
       false,
       {"a b.md", "a+b.md", "a_b_2.md"},
       {"a_b_img01.png", "a_b_2_img01.png", "a_b_2_2_img01.png"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = "caso" + std::to_string(++n) + "/";
    std::vector<fs::path> sources;
    // The content includes the case folder, so no two sources in the table share their bytes and a
    // swapped picture cannot pass by chance.
    for (const char* s : c.sources) sources.push_back(dir_.write(base + s, base + s));
    const fs::path out = dir_ / (base + "salida");
    output_.set(path_text(out));
    // Under Windows rules the third source, INFORME.PPTX, clashes with both earlier names despite
    // its case, and gives INFORME_PPTX_2.md in its own spelling.
    const auto counts = run(sources, e::Platform{c.windows});
    EXPECT_EQ(counts.ok, sources.size());
    // Counts the top level only, so a result that was overwritten, or a stray file, changes the
    // number.
    EXPECT_EQ(listing(out, false).size(), c.md.size() + 1);  // and assets/
    // The picture must hold its own source's bytes and the matching .md must link to it, so
    // correct files with crossed links fail too.
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const std::string bytes = base + c.sources[i];
      EXPECT_EQ(read_file(out / "assets" / c.pictures[i]), bytes) << c.pictures[i];
      EXPECT_NE(read_file(out / c.md[i]).find(std::string("(assets/") + c.pictures[i] + ")"), std::string::npos)
          << c.md[i];
    }
  }
}

TEST_F(RunTest, PicturesFollowTheNameGivenToTheMarkdownFile) {
  // The general path gets one picture whose bytes are the source's own, so
  // each picture on disk tells which source wrote it.
  engine_.md_converter = std::make_unique<FakeGeneral>([](const fs::path& p) {
    return "texto\n\n![](data:image/png;base64," + tolvane::text::encode_base64(read_file(p)) + ")";
  });
  // Only the second source's names are spelled out; those of the first follow from its stem.
  struct Case {
    const char* first;
    const char* second;
    const char* second_md;
    const char* second_picture;
  };
  // The extension added to the second name goes into its picture prefix as well. In the last row
  // the .md keeps the space, "Informe final_html.md", while the prefix is the slug,
  // Informe_final_html.
  const Case cases[] = {
      {"a/informe.pptx", "b/informe.pptx", "informe_pptx.md", "informe_pptx_img01.png"},
      {"a/informe.pptx", "a/informe.epub", "informe_epub.md", "informe_epub_img01.png"},
      {"a/Informe final.pptx", "b/Informe final.html", "Informe final_html.md",
       "Informe_final_html_img01.png"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " + " + c.second);
    // A numbered folder for each row keeps its files apart from those of the other rows, which
    // reuse the same names.
    const std::string base = std::to_string(++n) + "/";
    const auto first = dir_.write(base + c.first, "primero");
    const auto second = dir_.write(base + c.second, "segundo");
    const fs::path out = dir_ / (base + "salida");
    output_.set(path_text(out));
    run({first, second});
    // The first source keeps its plain stem, so "Informe final" gives Informe_final_img01.png
    // beside "Informe final.md".
    const std::string first_picture =
        tolvane::postprocess::slug(fs::path(c.first).stem().string()) + "_img01.png";
    const std::string first_md = fs::path(c.first).stem().string() + ".md";
    EXPECT_EQ(read_file(out / "assets" / first_picture), "primero");
    EXPECT_EQ(read_file(out / "assets" / c.second_picture), "segundo");
    EXPECT_NE(read_file(out / first_md).find("(assets/" + first_picture + ")"), std::string::npos);
    EXPECT_NE(read_file(out / c.second_md).find(std::string("(assets/") + c.second_picture + ")"),
              std::string::npos);
  }
}

// The Word converter receives its picture prefix as an argument, so the run has to settle the
// destination name before the call. With the prefix informe for both files, the second could
// replace the pictures of the first.
TEST_F(RunTest, TheWordConverterNamesPicturesAfterTheSecondName) {
  auto a = dir_.write("a/informe.docx", "uno");
  auto b = dir_.write("b/informe.docx", "dos");
  output_.set(path_text(dir_ / "salida"));
  run({a, b});
  EXPECT_EQ(prefixes_, (std::vector<std::string>{"informe", "informe_docx"}));
}

// The names hold a newline, an escape character and a carriage return. Listing the first file as
// open in Office brings its name into that warning too, so the heading, both warnings, the saved
// path and the error line are all checked.
TEST_F(RunTest, ControlCharactersInNamesNeverSplitALogLine) {
  auto ok = dir_.write("dos\nlíneas.docx", "AVISO");
  auto failing = dir_.write("esc\x1B[2J\r.txt", "FALLA");
  // Quotes the name raw, so the escaping seen in the log has to come from the run and not from the
  // converter.
  engine_.docx_to_markdown = [](const fs::path& p, const fs::path&, const std::string&) {
    return ConversionResult{"texto", {"«" + path_text(p.filename()) + "» trae un aviso"}};
  };
  bloqueados_.insert(path_text(ok));
  run({ok, failing});
  // The summary is left out because its text does start with a newline.
  for (const auto& line : reporter_.lines)
    if (line.rfind("\nListo.", 0) != 0) {
      EXPECT_EQ(line.find_first_of("\n\r\x1B"), std::string::npos) << line;
    }
  EXPECT_EQ(reporter_.lines[0], "[1/2] Procesando: dos\\nlíneas.docx");
  EXPECT_EQ(reporter_.lines[1],
            "   ⚠ dos\\nlíneas.docx estaba abierto en Office al convertirlo: esta copia puede no incluir "
            "los últimos cambios");
  EXPECT_EQ(reporter_.lines[2], "   ⚠ «dos\\nlíneas.docx» trae un aviso");
  EXPECT_EQ(reporter_.lines[3], "   ✅ Guardado (" + tolvane::markdown::with_thousands(fs::file_size(dir_ / "dos\nlíneas.md")) +
                                    " bytes) en: " + path_text(fs::canonical(dir_.path())) + "/dos\\nlíneas.md");
  EXPECT_EQ(reporter_.lines[5], "   ❌ Error con esc\\x1B[2J\\r.txt: roto");
  // The file itself keeps the name as it is, and so does its warning comment.
  EXPECT_NE(read_file(dir_ / "dos\nlíneas.md").find("«dos\nlíneas.docx» trae un aviso"), std::string::npos);
}

// A name is claimed when its file is written, not when it is tried. a.md therefore stays free
// after a.docx fails, and a.pdf gets it without a suffix.
TEST_F(RunTest, OnlyWrittenDestinationsCount) {
  auto docx = dir_.write("a.docx", "FALLA");  // Word fails, and so does the fallback
  auto pdf = dir_.write("a.pdf", "PDF");
  run({docx, pdf});
  EXPECT_EQ(read_file(dir_ / "a.md"), "PDF\n");
  EXPECT_FALSE(fs::exists(dir_ / "a_pdf.md"));
}

// The platform argument picks the rules, whatever system the test runs on. With Windows rules
// informe.md equals Informe.md, so the PDF gets a suffix, and "uno\n\ndos" is stored with CRLF
// line ends and a final one added.
TEST_F(RunTest, WindowsRulesCompareDestinationsWithoutCaseAndWriteCrLf) {
  auto docx = dir_.write("Informe.docx", "uno\n\ndos");
  auto pdf = dir_.write("informe.pdf", "PDF");
  run({docx, pdf}, e::Platform{true});
  EXPECT_EQ(read_file(dir_ / "Informe.md"), "uno\r\n\r\ndos\r\n");
  EXPECT_EQ(read_file(dir_ / "informe_pdf.md"), "PDF\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "informe.md"));

  // The same pair under the other rules, in a new folder: informe.md now counts as a name of its
  // own and needs no suffix.
  ScratchDir other;
  auto docx2 = other.write("Informe.docx", "uno");
  auto pdf2 = other.write("informe.pdf", "PDF");
  RecordingReporter reporter;
  e::convert_all(engine_, {path_text(docx2), path_text(pdf2)}, output_, bloqueados_, reporter,
                 e::Platform{false});
  EXPECT_EQ(read_file(other / "informe.md"), "PDF\n");
}

// Two ways for a destination to be the source: notas.md would be written under its own name, and
// b.md is a link that leads to b.txt. The second can only be noticed by following the link, as the
// two paths differ as text.
TEST_F(RunTest, NeverWritesOverTheSource) {
  auto md = dir_.write("notas.md", "# Notas originales\n");
  dir_.write("b.txt", "texto de b");
  // The target is relative, so it resolves from the folder that holds the link.
  fs::create_symlink("b.txt", dir_ / "b.md");  // b.md already leads to b.txt
  run({md, dir_ / "b.txt"});
  EXPECT_EQ(file_lines(),
            (std::vector<std::string>{
                "   ❌ Error con notas.md: el destino sería el propio archivo de origen",
                "   ❌ Error con b.txt: el destino sería el propio archivo de origen"}));
  EXPECT_EQ(read_file(md), "# Notas originales\n");
  EXPECT_EQ(read_file(dir_ / "b.txt"), "texto de b");
}

// The lock file is handed to the run by name. It has to count as failed, not as a file without
// text, and the line says what it is in place of a converter's error.
TEST_F(RunTest, AnOfficeLockFileNamedOnItsOwnFailsSayingWhatItIs) {
  auto lock = dir_.write("~$forme final.docx", std::string(162, '\0'));
  const auto counts = run({lock});
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(file_lines(), std::vector<std::string>{"   ❌ Error con ~$forme final.docx: es un archivo de bloqueo de "
                                                    "Office, no un documento"});
}

// Here the folder a.md stands in the way before the run begins, and the message tells the user
// what to do about it. AFailedRenameLeavesNoTemporaryFile covers a folder that appears only during
// the conversion.
TEST_F(RunTest, RefusesADestinationThatIsAFolder) {
  auto src = dir_.write("docs/a.docx", "Word");
  fs::create_directories(dir_ / "salida" / "a.md");
  output_.set(path_text(dir_ / "salida"));
  const auto counts = run({src});
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(file_lines(), (std::vector<std::string>{
                              "   ❌ Error con a.docx: «a.md» ya existe y es una carpeta, no un "
                              "archivo. Renómbrala o elige otra carpeta de salida"}));
}

// Fixes the order of the warnings, Office first and then the converter's, in both the file and the
// log. In the file they are HTML comments above the text, with one blank line between.
TEST_F(RunTest, WarningsGoOnTopAsCommentsOfficeFirst) {
  auto src = dir_.write("Informe final.docx", "AVISO en el texto");
  bloqueados_.insert(path_text(src));
  run({src});
  const std::string office =
      "Informe final.docx estaba abierto en Office al convertirlo: esta copia puede no incluir los "
      "últimos cambios";
  EXPECT_EQ(read_file(dir_ / "Informe final.md"),
            "<!-- ADVERTENCIA: " + office + " -->\n<!-- ADVERTENCIA: aviso de Word -->\n\nAVISO en el texto\n");
  EXPECT_EQ(file_lines(), (std::vector<std::string>{"   ⚠ " + office, "   ⚠ aviso de Word",
                                                    saved_line(dir_ / "Informe final.md")}));
  // The prefix is the slug, with the space replaced, although the .md file keeps the space.
  EXPECT_EQ(prefixes_, (std::vector<std::string>{"Informe_final"}));
}

// Two warnings exist here, one from the Word converter and one because the file is open in Office.
// Both go with the document that is not written; the log holds just the fallback notice and the
// final one about missing text.
TEST_F(RunTest, ABlankResultWritesNothingAndLogsNoWarnings) {
  auto src = dir_.write("a.docx", "  AVISO  ");
  engine_.docx_to_markdown = [](const fs::path&, const fs::path&, const std::string&) {
    return ConversionResult{"", {"perdido"}};
  };
  engine_.md_converter = std::make_unique<FakeGeneral>([](const fs::path&) { return "\n\n"; });
  bloqueados_.insert(path_text(src));
  const auto counts = run({src});
  EXPECT_EQ(counts.vacios, 1u);
  EXPECT_EQ(file_lines(),
            (std::vector<std::string>{
                "   ⚠ Word sin texto extraíble; probando el conversor general…",
                "   ⚠ Sin texto extraíble (¿escaneado o imagen sin OCR?). No se genera archivo."}));
  // The source is the only entry left, so not even an empty assets folder was made.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

// An inline image of 20 bytes: 28 base64 characters, one of them padding, give 28 / 4 * 3 - 1.
constexpr const char* kPicture = "![](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAE=)";

TEST_F(RunTest, PlantedLinksAreNeverWrittenThrough) {
  const auto victim = dir_.write("victima.txt", "intacto");
  const auto src = dir_.write("informe.html", std::string("Texto\n\n") + kPicture);
  // At the destination, at the old fixed temporary name and at the
  // picture's name; and what stood at the temporary name stays.
  fs::create_symlink(victim, dir_ / "informe.md");
  fs::create_symlink(victim, dir_ / "informe.md.tmp");
  fs::create_directories(dir_ / "assets");
  fs::create_symlink(victim, dir_ / "assets" / "informe_img01.png");
  const auto counts = run({src});
  EXPECT_EQ(counts.ok, 1u) << file_lines().front();
  EXPECT_EQ(read_file(victim), "intacto");
  EXPECT_FALSE(fs::is_symlink(dir_ / "informe.md"));
  EXPECT_EQ(read_file(dir_ / "informe.md"), "Texto\n\n![informe_img01.png](assets/informe_img01.png)\n");
  EXPECT_FALSE(fs::is_symlink(dir_ / "assets" / "informe_img01.png"));
  // The length is given because the literal holds zero bytes, and the first of them would
  // otherwise end the string.
  EXPECT_EQ(read_file(dir_ / "assets" / "informe_img01.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20));
  EXPECT_TRUE(fs::is_symlink(dir_ / "informe.md.tmp"));
  // The full listing also rules out a temporary file left beside the results.
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"assets", "informe.html", "informe.md", "informe.md.tmp",
                                                     "victima.txt"}));
  EXPECT_EQ(listing(dir_ / "assets"), (std::vector<std::string>{"informe_img01.png"}));
}

// The limit is 16 bytes and the new text is longer, so the write fails. For the old a.md to stay
// whole, the result must go to another file first and take the final name only once it is
// complete.
TEST_F(RunTest, AFullDiskLeavesNoTemporaryFileAndTheOldResultInPlace) {
  auto src = dir_.write("a.txt", "un texto nuevo más largo que el límite");
  // Written before the limit applies, as its 19 bytes would not fit under it.
  dir_.write("a.md", "resultado anterior\n");
  const bool ok = tolvane::testing::on_a_full_disk(16, [&] {
    const auto counts = run({src});
    const bool listed = listing(dir_.path()) == std::vector<std::string>{"a.md", "a.txt"};
    const bool logged = file_lines() == std::vector<std::string>{
        "   ❌ Error con a.txt: no se pudo escribir «" + path_text(dir_ / "a.md") +
        "»: el archivo es más grande de lo que admite el disco"};
    if (!logged) ADD_FAILURE() << file_lines().front();
    return counts.failed == 1 && listed && logged && read_file(dir_ / "a.md") == "resultado anterior\n";
  });
  EXPECT_TRUE(ok);
}

TEST_F(RunTest, AFullDiskLeavesNoPictureAndIsNotRetriedTheGeneralWay) {
  // The general path: the picture that does not fit is not left cut.
  const std::string big = std::string("![](data:image/png;base64,") + std::string(4000, 'A') + ")";
  // The image is 4000 base64 characters, 3000 bytes once decoded, which is over the limit of 1000
  // set below.
  const auto html = dir_.write("pagina.html", "Texto\n\n" + big);
  // Word: a write failure of the own converter is the file's failure; the
  // general converter, which would do it all again inline, is not tried.
  const auto docx = dir_.write("informe.docx", "Word");
  // Has to end at 1: pagina.html uses the general converter, informe.docx must not.
  int general_calls = 0;
  engine_.md_converter = std::make_unique<FakeGeneral>([&](const fs::path& p) {
    ++general_calls;
    return read_file(p);
  });
  // Writes through tolvane::io, so that the exception is a failed write. A converter that fails
  // for another reason, as with "FALLA", does lead to the general converter.
  engine_.docx_to_markdown = [](const fs::path&, const fs::path& assets_dir, const std::string& base) {
    tolvane::io::make_dirs(assets_dir / "assets");
    tolvane::io::write_file(assets_dir / "assets" / (base + "_img01.png"), std::string(4000, 'x'));
    return ConversionResult{"no llega", {}};
  };
  const bool ok = tolvane::testing::on_a_full_disk(1000, [&] {
    const auto counts = run({html, docx});
    const auto lines = file_lines();
    const bool logged =
        lines.size() == 2 &&
        lines[0] == "   ❌ Error con pagina.html: no se pudo escribir «" +
                        path_text(dir_ / "assets" / "pagina_img01.png") +
                        "»: el archivo es más grande de lo que admite el disco" &&
        lines[1].rfind("   ❌ Error con informe.docx: no se pudo escribir «", 0) == 0;
    if (!logged)
      for (const auto& l : lines) ADD_FAILURE() << l;
    // The assets folder itself stays behind, but with nothing in it.
    return counts.failed == 2 && logged && general_calls == 1 && listing(dir_ / "assets").empty() &&
           listing(dir_.path()) == std::vector<std::string>{"assets", "informe.docx", "pagina.html"};
  });
  EXPECT_TRUE(ok);
}

// Gets as far as the last step: the destination is free when the run starts, and the hook then
// creates a.md as a folder with a file inside. A file cannot be renamed over a folder, so the run
// has to remove its temporary file and leave that folder as it is.
TEST_F(RunTest, AFailedRenameLeavesNoTemporaryFile) {
  auto src = dir_.write("a.docx", "Word");
  // A folder appears at the destination while the file converts.
  on_docx_ = [&](const fs::path&) { dir_.write("a.md/dentro.txt", "x"); };
  const auto counts = run({src});
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_FALSE(fs::exists(dir_ / "a.md.tmp"));
  EXPECT_EQ(read_file(dir_ / "a.md" / "dentro.txt"), "x");
  ASSERT_EQ(file_lines().size(), 1u);
  // Compares only the start of the line and leaves the cause after the colon open.
  EXPECT_EQ(file_lines()[0].rfind("   ❌ Error con a.docx: no se pudo poner el resultado en «" +
                                      path_text(dir_ / "a.md") + "»: ",
                                  0),
            0u)
      << file_lines()[0];
}

// The output folder exists but nobody may write to it, so the run already fails when it creates
// its temporary file. The folder must still be empty afterwards.
TEST_F(RunTest, AReadOnlyFolderFailsCleanly) {
  auto src = dir_.write("a.txt", "texto");
  fs::create_directory(dir_ / "solo_lectura");
  fs::permissions(dir_ / "solo_lectura", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
  output_.set(path_text(dir_ / "solo_lectura"));
  // Permissions do not bind the superuser: the run then happens in a child
  // process that has given up its rights.
  const bool ok = tolvane::testing::unprivileged([&] {
    // Checked inside the callback, because counts and log lines gathered in a child process do not
    // reach the parent's memory; only the bool comes back.
    const auto counts = run({src});
    return counts.failed == 1 && fs::is_empty(dir_ / "solo_lectura") &&
           file_lines().size() == 1 &&
           file_lines()[0] == "   ❌ Error con a.txt: no se pudo crear un archivo temporal en «" +
                                  path_text(dir_ / "solo_lectura") + "»: permiso denegado";
  });
  EXPECT_TRUE(ok);
}

TEST_F(RunTest, AFileThatVanishedBeforeItsTurnFailsAndTheRunGoesOn) {
  auto gone = dir_.write("se_fue.txt", "x");
  auto b = dir_.write("b.txt", "b");
  fs::remove(gone);
  // The real general converter replaces the fake, so the message has to hold with an actual reader
  // behind it.
  engine_.md_converter = std::make_unique<tolvane::general::GeneralConverter>();
  const auto counts = run({gone, b});
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(counts.ok, 1u);
  EXPECT_EQ(file_lines()[0], "   ❌ Error con se_fue.txt: el archivo ya no existe: se borró o se movió");

  // Gone while it converts: whatever the readers made of it, it is gone.
  auto c = dir_.write("c.docx", "Word");
  on_docx_ = [](const fs::path& p) { fs::remove(p); };
  // The reporter still holds the lines of the first run.
  reporter_.lines.clear();
  run({c});
  // The last line is taken because the fallback may log one of its own before the error.
  EXPECT_EQ(file_lines().back(), "   ❌ Error con c.docx: el archivo ya no existe: se borró o se movió");
}

// Opening a FIFO that has no writer blocks, and /dev/zero has no end. The run must therefore look
// at the kind of file before it reads, or this test would hang.
TEST_F(RunTest, OnlyRegularFilesAreConvertedAndNothingWaits) {
  ASSERT_EQ(::mkfifo((dir_ / "tuberia.txt").c_str(), 0600), 0);
  auto b = dir_.write("b.txt", "b");
  // Replaced by a pipe after it was queued.
  auto c = dir_.write("c.txt", "c");
  on_docx_ = nullptr;
  // Progress reaches 3 after b.txt and before c.txt is started, which is the moment to swap the
  // queued file for a pipe. The check thus has to be made when a file's turn comes, not just at
  // the start of the run.
  reporter_.on_progress = [&](std::size_t done) {
    if (done == 3) {
      fs::remove(c);
      ::mkfifo(c.c_str(), 0600);
    }
  };
  output_.set(path_text(dir_ / "salida"));
  const auto counts = run({dir_ / "tuberia.txt", "/dev/zero", b, c});
  EXPECT_EQ(counts.ok, 1u);
  EXPECT_EQ(counts.failed, 3u);
  EXPECT_EQ(file_lines(),
            (std::vector<std::string>{
                "   ❌ Error con tuberia.txt: no se puede leer «" + path_text(dir_ / "tuberia.txt") +
                    "»: es una tubería (FIFO), no un archivo",
                "   ❌ Error con zero: no se puede leer «/dev/zero»: es un dispositivo, no un archivo",
                saved_line(dir_ / "salida" / "b.md"),
                "   ❌ Error con c.txt: no se puede leer «" + path_text(c) + "»: es una tubería (FIFO), no un archivo"}));
}

// The source name is 251 + 4 = 255 bytes, a common limit for one path component. The result takes
// 254 and fits, but adding .tmp to it would make 258, so the temporary file needs a shorter name.
TEST_F(RunTest, ASourceNameAsLongAsTheDiskAllowsIsConverted) {
  const std::string stem(251, 'n');
  auto src = dir_.write(stem + ".txt", "largo");
  const auto counts = run({src});
  EXPECT_EQ(counts.ok, 1u) << file_lines().front();
  EXPECT_EQ(read_file(dir_ / (stem + ".md")), "largo\n");
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{stem + ".md", stem + ".txt"}));
}

// Separate runs do not know each other's names, so both write salida/a.md. Each result must be
// complete in its own temporary file before it is renamed; with a shared one the two texts could
// mix.
TEST(ConcurrentRuns, TwoRunsIntoOneFolderEachWriteAWholeResult) {
  ScratchDir dir;
  // Large enough that the two writes overlap.
  const std::string one(2 << 20, 'u'), two(3 << 20, 'd');
  const auto a = dir.write("uno/a.txt", one);
  const auto b = dir.write("dos/a.txt", two);
  // Each thread builds its own engine and reporter, so the output folder is the only thing the
  // runs share. Ten conversions per call give the writes many chances to meet.
  const auto convert = [&](const fs::path& src) {
    e::Engine engine;
    engine.md_converter = std::make_unique<FakeGeneral>([](const fs::path& p) { return read_file(p); });
    engine.autolink = [](std::string_view t) { return std::string(t); };
    const e::OutputFolder output(path_text(dir / "salida"));
    RecordingReporter reporter;
    for (int round = 0; round < 10; ++round)
      if (e::convert_all(engine, {path_text(src)}, output, {}, reporter).ok != 1) return false;
    return true;
  };
  for (int round = 0; round < 3; ++round) {
    std::thread first([&] { EXPECT_TRUE(convert(a)); });
    std::thread second([&] { EXPECT_TRUE(convert(b)); });
    first.join();
    second.join();
    // Read after both joins, so the last rename decides the content: 2 MiB of one letter or 3 MiB
    // of the other, plus the final newline.
    const std::string written = read_file(dir / "salida" / "a.md");
    EXPECT_TRUE(written == one + "\n" || written == two + "\n") << written.size();
    EXPECT_EQ(listing(dir / "salida"), (std::vector<std::string>{"a.md"}));
  }
}

// The folder is looked up for each file instead of once at the start. The hook changes it when the
// first file is done, so a.md stays in primera/nueva and b.md goes to segunda.
TEST_F(RunTest, AnOutputFolderChosenMidRunAppliesFromTheNextFile) {
  auto a = dir_.write("a.txt", "a");
  auto b = dir_.write("b.txt", "b");
  output_.set(path_text(dir_ / "primera" / "nueva"));  // created with its parents
  reporter_.on_progress = [&](std::size_t done) {
    if (done == 1) output_.set(path_text(dir_ / "segunda"));
  };
  run({a, b});
  EXPECT_TRUE(fs::exists(dir_ / "primera" / "nueva" / "a.md"));
  EXPECT_TRUE(fs::exists(dir_ / "segunda" / "b.md"));
}

// The braces give ok, vacios and failed, in that order. The completion text leaves out the files
// without text when there are none, yet it shows an error count of 0.
TEST(RunTexts, SummaryAndCompletion) {
  EXPECT_EQ(e::summary_line({3, 0, 1}), "Convertidos: 3  |  Sin texto: 0  |  Con error: 1");
  EXPECT_EQ(e::completion_text({3, 0, 1}), "Archivos convertidos correctamente: 3\nCon errores: 1");
  EXPECT_EQ(e::completion_text({3, 1, 0}),
            "Archivos convertidos correctamente: 3\nSin texto extraíble: 1\nCon errores: 0");
}

}  // namespace

namespace {

// A general converter that notes in the reporter's events what the run asks
// of it, so that their order shows among the run's own.
class PreparingGeneral : public tolvane::general::DocumentConverter {
 public:
  // Holds a reference to the caller's list, which must outlive the run; the test passes the
  // reporter's own events.
  explicit PreparingGeneral(std::vector<std::string>& events) : events_(events) {}
  void begin_run(const std::vector<fs::path>& files) override {
    std::string names;
    for (const auto& f : files) names += (names.empty() ? "" : ",") + path_text(f.filename());
    events_.push_back("begin_run:" + names);
  }
  void end_run() override { events_.push_back("end_run"); }
  std::string convert(const fs::path& path, bool) override { return from_content(path, "").text; }
  std::string_view display_name() const override { return "el conversor general"; }

 private:
  std::vector<std::string>& events_;
};

}  // namespace

TEST_F(RunTest, TheGeneralConverterLearnsTheRunsFilesFirstAndIsToldWhenItEnds) {
  engine_.md_converter = std::make_unique<PreparingGeneral>(reporter_.events);
  const auto a = dir_.write("a.doc", "uno"), b = dir_.write("b.txt", "FALLA"), c = dir_.write("c.ppt", "tres");
  // The middle file fails on "FALLA", so the test also shows that a failure does not keep end_run
  // from being called.
  run({a, b, c});
  const auto& ev = reporter_.events;
  // ASSERT stops the test here, as the lines below index into the list.
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev[0], "progress:0/3");
  EXPECT_EQ(ev[1], "begin_run:a.doc,b.txt,c.ppt");
  // Once, after the last file and before the run reports its end.
  const auto end = std::find(ev.begin(), ev.end(), "end_run");
  ASSERT_NE(end, ev.end());
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "end_run"), 1);
  EXPECT_EQ(*std::prev(end), "progress:3/3");
  EXPECT_EQ(*std::next(end), "log:\nListo. Convertidos: 2  |  Sin texto: 0  |  Con error: 1");
}

namespace {

// Records, besides the log, how each file ended and the counts after it.
struct OutcomeReporter : RecordingReporter {
  void file_outcome(const e::FileOutcome& o) override {
    // Puts the whole outcome into one string, so that two runs can be compared with plain vector
    // equality. The kind is written as its number.
    std::string line = "outcome:" + o.source + "," + std::to_string(static_cast<int>(o.kind)) + "," + o.output +
                       "," + std::to_string(o.bytes) + "," + o.error;
    for (const auto& w : o.warnings) line += "," + w;
    events.push_back(line);
  }
  // Running counts are kept as well, so a wrong order of updates shows even when the totals agree.
  void file_finished(const e::RunCounts& c) override {
    events.push_back("finished:" + std::to_string(c.ok) + "," + std::to_string(c.vacios) + "," +
                     std::to_string(c.failed));
  }
};

}  // namespace

// Files converted several at once give what one at a time gives: the same
// names, pictures, log, counts and order, whichever file finishes first.
// The slow files come first, so that a file that ran ahead of one it
// depends on would take its name or picture, and its lines would come
// first.
TEST_F(RunTest, SeveralFilesAtOnceGiveWhatOneAtATimeGives) {
  const std::string png1 = "![](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAE=)";
  const std::string png2 = "![](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAI=)";
  // Files marked LENTO take 150 ms longer, so with several jobs a later file can be ready first.
  engine_.md_converter = std::make_unique<FakeGeneral>([](const fs::path& p) {
    const std::string content = read_file(p);
    if (content.find("LENTO") != std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return from_content(p, "").text;
  });
  const auto d = dir_ / "docs";
  // Several names depend on earlier ones. c/a.csv finds a.md and a_csv.md taken and gets
  // a_csv_2.md; a_csv_2.txt then has to become a_csv_2_txt.md, and d/a.csv goes on to a_csv_3.md.
  // A file that chose its name too early would shift the ones after it.
  const std::vector<fs::path> files = {
      dir_.write("docs/a.txt", "LENTO a"),        // a.md
      dir_.write("docs/a.csv", "a csv"),          // a_csv.md
      dir_.write("docs/a_txt.txt", "a_txt"),      // a_txt.md, which a.TXT then cannot take
      dir_.write("docs/a.TXT", "otra a"),         // a_TXT.md
      dir_.write("docs/a b.html", "LENTO " + png1),  // a b.md, its picture a_b_img01.png
      dir_.write("docs/a+b.html", "rápido " + png2),  // a+b.md, its picture a_b_2_img01.png
      dir_.write("docs/falla.txt", "FALLA"),
      dir_.write("docs/vacio.txt", " "),
      dir_.write("docs/x.txt", "AVISO x"),
      dir_.write("docs/sub/a.txt", "otra carpeta"),
      dir_.write("docs/y.txt", "y"),
      dir_.write("docs/z.txt", "LENTO z"),
      dir_.write("docs/a.md.txt", "a.md"),  // a.md.md
      dir_.write("docs/b.csv", "LENTO b"),  // b.md
      dir_.write("docs/b.txt", "b"),        // b_txt.md
      dir_.write("docs/b_txt.txt", "b_txt"),  // b_txt_txt.md
      dir_.write("docs/c/a.csv", "LENTO c"),  // a_csv_2.md
      dir_.write("docs/a_csv_2.txt", "a_csv_2"),  // a_csv_2_txt.md
      dir_.write("docs/d/a.csv", "d"),  // a_csv_3.md
      dir_.write("docs/a b_2.html", "a b_2 " + png1),  // a b_2.md, its picture a_b_2_2_img01.png
  };
  std::vector<std::string> texts;
  for (const auto& f : files) texts.push_back(path_text(f));
  const auto out = dir_ / "out";
  output_.set(path_text(out));

  std::vector<std::string> events[4];
  std::map<std::string, std::string> results[4];
  for (const std::size_t jobs : {1, 2, 3, 8}) {
    SCOPED_TRACE(jobs);
    // The sources live in docs, so this removes only the earlier results. Left in place, they
    // could hide a file that this round did not write.
    fs::remove_all(out);
    OutcomeReporter reporter;
    const auto counts = e::convert_all(engine_, texts, output_, bloqueados_, reporter, e::Platform{false}, jobs);
    // 20 files, less the failing falla.txt and the blank vacio.txt.
    EXPECT_EQ(counts.ok, 18u);
    EXPECT_EQ(counts.vacios, 1u);
    EXPECT_EQ(counts.failed, 1u);
    // Maps 1, 2, 3 and 8 jobs to slots 0 to 3; the one-job round in slot 0 is the reference.
    const std::size_t k = jobs == 1 ? 0 : jobs == 2 ? 1 : jobs == 3 ? 2 : 3;
    events[k] = reporter.events;
    // Paths relative to out are the keys, so the pictures in assets are compared along with the
    // .md files.
    for (const auto& rel : listing(out, true))
      if (fs::is_regular_file(out / rel)) results[k][rel] = read_file(out / rel);
    // Added at the end so that the comparison covers the diagnostics too.
    events[k].insert(events[k].end(), reporter.diagnostics.begin(), reporter.diagnostics.end());
  }
  // The disk still holds the round with 8 jobs, while results[0] comes from the round with one.
  EXPECT_EQ(read_file(out / "a.md"), "LENTO a\n");
  EXPECT_EQ(results[0].count("a_txt.md"), 1u);
  EXPECT_EQ(results[0]["b_txt_txt.md"], "b_txt\n");
  EXPECT_EQ(results[0].count("assets/a_b_img01.png"), 1u);
  EXPECT_EQ(results[0].count("assets/a_b_2_img01.png"), 1u);
  EXPECT_EQ(results[0].count("assets/a_b_2_2_img01.png"), 1u);
  EXPECT_EQ(results[0]["a_csv_3.md"], "d\n");
  EXPECT_EQ(results[0]["a_csv_2_txt.md"], "a_csv_2\n");
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(results[k], results[0]) << k;
    EXPECT_EQ(events[k], events[0]) << k;
  }
}
