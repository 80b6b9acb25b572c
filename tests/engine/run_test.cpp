#include "engine/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../support/scratch_dir.hpp"
#include "../support/unprivileged.hpp"
#include "fakes.hpp"
#include "text/files.hpp"

namespace e = tolvane::engine;
namespace fs = std::filesystem;
using tolvane::postprocess::ConversionResult;
using tolvane::testing::FakeGeneral;
using tolvane::testing::RecordingReporter;
using tolvane::testing::ScratchDir;
using tolvane::text::path_text;
using tolvane::text::read_file;

namespace {

// Every fake converter takes the file's own bytes as its text: "FALLA" makes
// it fail, "AVISO" gives it a warning, blank bytes a blank result.
ConversionResult from_content(const fs::path& p, const char* aviso) {
  std::string content = read_file(p);
  if (content.find("FALLA") != std::string::npos) throw std::runtime_error("roto");
  ConversionResult r{content, {}};
  if (content.find("AVISO") != std::string::npos) r.avisos.push_back(aviso);
  return r;
}

class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    engine_.md_converter = std::make_unique<FakeGeneral>(
        [](const fs::path& p) { return from_content(p, "aviso general").texto; });
    engine_.autolink = [](std::string_view t) { return std::string(t); };
    engine_.pdf_to_markdown = [](const fs::path& p) { return from_content(p, ""); };
    engine_.docx_to_markdown = [this](const fs::path& p, const fs::path&, const std::string& base) {
      prefixes_.push_back(base);
      if (on_docx_) on_docx_(p);
      return from_content(p, "aviso de Word");
    };
  }

  e::RunCounts run(const std::vector<fs::path>& files, e::Platform platform = e::Platform{false}) {
    std::vector<std::string> texts;
    for (const auto& f : files) texts.push_back(path_text(f));
    return e::convert_all(engine_, texts, output_, bloqueados_, reporter_, platform);
  }

  // The log lines about files, without the per-file heading and the summary.
  std::vector<std::string> file_lines() const {
    std::vector<std::string> out;
    for (const auto& l : reporter_.lines)
      if (l.rfind("   ", 0) == 0) out.push_back(l);
    return out;
  }

  std::string saved_line(const fs::path& dest) const {
    return "   ✅ Guardado (" + e::con_miles(fs::file_size(dest)) +
           " bytes) en: " + path_text(fs::canonical(dest));
  }

  ScratchDir dir_;
  e::Engine engine_;
  e::OutputFolder output_;
  std::set<std::string> bloqueados_;
  RecordingReporter reporter_;
  std::vector<std::string> prefixes_;
  std::function<void(const fs::path&)> on_docx_;
};

TEST_F(RunTest, ReportsEachFileInOrderAndTheSummary) {
  auto a = dir_.write("a.txt", "  Hola\n\n\n\nmundo  \n\n");
  auto vacio = dir_.write("vacio.txt", " \n\t\n");
  auto falla = dir_.write("falla.txt", "FALLA");
  const auto counts = run({a, vacio, falla});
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
  EXPECT_EQ(read_file(dir_ / "a_pdf.md"), "PDF 2\n");  // the second name is formed once
  EXPECT_EQ(file_lines(),
            (std::vector<std::string>{
                saved_line(dir_ / "a.md"),
                "   ⚠ Ya existía un .md con ese nombre; se guarda como a_pdf.md",
                "   ✅ Guardado (4 bytes) en: " + path_text(fs::canonical(dir_ / "a_pdf.md")),
                "   ⚠ Ya existía un .md con ese nombre; se guarda como a_pdf.md",
                saved_line(dir_ / "a_pdf.md"),
            }));
}

TEST_F(RunTest, OnlyWrittenDestinationsCount) {
  auto docx = dir_.write("a.docx", "FALLA");  // Word fails, and so does the fallback
  auto pdf = dir_.write("a.pdf", "PDF");
  run({docx, pdf});
  EXPECT_EQ(read_file(dir_ / "a.md"), "PDF\n");
  EXPECT_FALSE(fs::exists(dir_ / "a_pdf.md"));
}

TEST_F(RunTest, WindowsRulesCompareDestinationsWithoutCaseAndWriteCrLf) {
  auto docx = dir_.write("Informe.docx", "uno\n\ndos");
  auto pdf = dir_.write("informe.pdf", "PDF");
  run({docx, pdf}, e::Platform{true});
  EXPECT_EQ(read_file(dir_ / "Informe.md"), "uno\r\n\r\ndos\r\n");
  EXPECT_EQ(read_file(dir_ / "informe_pdf.md"), "PDF\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "informe.md"));

  ScratchDir other;
  auto docx2 = other.write("Informe.docx", "uno");
  auto pdf2 = other.write("informe.pdf", "PDF");
  RecordingReporter reporter;
  e::convert_all(engine_, {path_text(docx2), path_text(pdf2)}, output_, bloqueados_, reporter,
                 e::Platform{false});
  EXPECT_EQ(read_file(other / "informe.md"), "PDF\n");
}

TEST_F(RunTest, NeverWritesOverTheSource) {
  auto md = dir_.write("notas.md", "# Notas originales\n");
  dir_.write("b.txt", "texto de b");
  fs::create_symlink("b.txt", dir_ / "b.md");  // b.md already leads to b.txt
  run({md, dir_ / "b.txt"});
  EXPECT_EQ(file_lines(),
            (std::vector<std::string>{
                "   ❌ Error con notas.md: el destino sería el propio archivo de origen",
                "   ❌ Error con b.txt: el destino sería el propio archivo de origen"}));
  EXPECT_EQ(read_file(md), "# Notas originales\n");
  EXPECT_EQ(read_file(dir_ / "b.txt"), "texto de b");
}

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
  EXPECT_EQ(prefixes_, (std::vector<std::string>{"Informe_final"}));
}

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
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(RunTest, AFolderWhereTheTemporaryFileGoesIsLeftAlone) {
  auto src = dir_.write("a.txt", "texto");
  fs::create_directory(dir_ / "a.md.tmp");
  const auto counts = run({src});
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_TRUE(fs::is_directory(dir_ / "a.md.tmp"));
  EXPECT_FALSE(fs::exists(dir_ / "a.md"));
  ASSERT_EQ(file_lines().size(), 1u);
  EXPECT_EQ(file_lines()[0], "   ❌ Error con a.txt: no se pudo crear el archivo temporal «" +
                                 path_text(dir_ / "a.md.tmp") + "»: es una carpeta");
}

TEST_F(RunTest, AFullDiskLeavesNoTemporaryFileAndTheOldResultInPlace) {
  auto src = dir_.write("a.txt", "texto nuevo");
  dir_.write("a.md", "resultado anterior\n");
  // The temporary file's name leads to a device that is always full.
  fs::create_symlink("/dev/full", dir_ / "a.md.tmp");
  const auto counts = run({src});
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "a.md.tmp")));
  EXPECT_EQ(read_file(dir_ / "a.md"), "resultado anterior\n");
  ASSERT_EQ(file_lines().size(), 1u);
  EXPECT_EQ(file_lines()[0], "   ❌ Error con a.txt: no se pudo escribir «" +
                                 path_text(dir_ / "a.md.tmp") + "»: no queda espacio en el disco");
}

TEST_F(RunTest, AFailedRenameLeavesNoTemporaryFile) {
  auto src = dir_.write("a.docx", "Word");
  // A folder appears at the destination while the file converts.
  on_docx_ = [&](const fs::path&) { dir_.write("a.md/dentro.txt", "x"); };
  const auto counts = run({src});
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_FALSE(fs::exists(dir_ / "a.md.tmp"));
  EXPECT_EQ(read_file(dir_ / "a.md" / "dentro.txt"), "x");
  ASSERT_EQ(file_lines().size(), 1u);
  EXPECT_EQ(file_lines()[0].rfind("   ❌ Error con a.docx: no se pudo poner el resultado en «" +
                                      path_text(dir_ / "a.md") + "»: ",
                                  0),
            0u)
      << file_lines()[0];
}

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
    const auto counts = run({src});
    return counts.failed == 1 && fs::is_empty(dir_ / "solo_lectura") &&
           file_lines().size() == 1 &&
           file_lines()[0] == "   ❌ Error con a.txt: no se pudo crear el archivo temporal «" +
                                  path_text(dir_ / "solo_lectura" / "a.md.tmp") +
                                  "»: permiso denegado";
  });
  EXPECT_TRUE(ok);
}

TEST_F(RunTest, AFileThatVanishedBeforeItsTurnFailsAndTheRunGoesOn) {
  auto gone = dir_.write("se_fue.txt", "x");
  auto b = dir_.write("b.txt", "b");
  fs::remove(gone);
  engine_.md_converter = std::make_unique<tolvane::general::GeneralConverter>();
  const auto counts = run({gone, b});
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(counts.ok, 1u);
  EXPECT_EQ(file_lines()[0], "   ❌ Error con se_fue.txt: no se pudo abrir «" + path_text(gone) +
                                 "»: no existe el archivo o la carpeta");
}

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

TEST(RunTexts, SizesSummaryAndCompletion) {
  const std::pair<std::uintmax_t, const char*> sizes[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234, "1,234"}, {123456, "123,456"},
      {1234567, "1,234,567"}};
  for (const auto& [n, text] : sizes) EXPECT_EQ(e::con_miles(n), text);
  EXPECT_EQ(e::resumen({3, 0, 1}), "Convertidos: 3  |  Sin texto: 0  |  Con error: 1");
  EXPECT_EQ(e::texto_fin({3, 0, 1}), "Archivos convertidos correctamente: 3\nCon errores: 1");
  EXPECT_EQ(e::texto_fin({3, 1, 0}),
            "Archivos convertidos correctamente: 3\nSin texto extraíble: 1\nCon errores: 0");
}

}  // namespace

namespace {

// A general converter that notes in the reporter's events what the run asks
// of it, so that their order shows among the run's own.
class PreparingGeneral : public tolvane::general::DocumentConverter {
 public:
  explicit PreparingGeneral(std::vector<std::string>& events) : events_(events) {}
  void begin_run(const std::vector<fs::path>& files) override {
    std::string names;
    for (const auto& f : files) names += (names.empty() ? "" : ",") + path_text(f.filename());
    events_.push_back("begin_run:" + names);
  }
  void end_run() override { events_.push_back("end_run"); }
  std::string convert(const fs::path& path, bool) override { return from_content(path, "").texto; }
  std::string_view display_name() const override { return "el conversor general"; }

 private:
  std::vector<std::string>& events_;
};

}  // namespace

TEST_F(RunTest, TheGeneralConverterLearnsTheRunsFilesFirstAndIsToldWhenItEnds) {
  engine_.md_converter = std::make_unique<PreparingGeneral>(reporter_.events);
  const auto a = dir_.write("a.doc", "uno"), b = dir_.write("b.txt", "FALLA"), c = dir_.write("c.ppt", "tres");
  run({a, b, c});
  const auto& ev = reporter_.events;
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
