/*
 * Drives convert_one, which turns one document into text, with converters that behave as each test
 * tells them. Fakes builds an engine whose slots record a name when called and then give text,
 * blank text or an exception. A table of cases fixes, by extension and behaviour, which converters
 * run and in what order, what is logged, and which text and warnings come back. The remaining
 * tests cover the general converter: its own failure, the images it embeds, and an engine where
 * its slot is empty.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/scratch_dir.hpp"
#include "engine/engine.hpp"
#include "fakes.hpp"
#include "text/base64.hpp"

namespace e = tolvane::engine;
namespace fs = std::filesystem;
using tolvane::postprocess::Warnings;
using tolvane::postprocess::ConversionResult;
using tolvane::testing::FakeGeneral;
using tolvane::testing::RecordingReporter;
using tolvane::testing::ScratchDir;

namespace {

// How one of the engine's own converters behaves: kAbsent leaves its slot empty, the others pick a
// branch in own(). kBreaksAutolink returns normally, with text that makes the fake autolink throw,
// so the failure comes after the converter has finished.
enum class Own { kAbsent, kText, kBlank, kThrows, kBreaksAutolink };

// An engine whose own converters behave as told and say where they were
// called; the general converter answers "general snake\_case".
struct Fakes {
  Own pdf = Own::kAbsent, docx = Own::kAbsent, xlsx = Own::kAbsent;
  std::vector<std::string> calls;

  // The lambdas capture this, so the Fakes object must outlive the engine and stay where it is
  // while the engine is in use.
  e::Engine engine() {
    e::Engine eng;
    eng.md_converter = std::make_unique<FakeGeneral>([this](const fs::path&) {
      calls.push_back("general");
      return std::string("general snake\\_case");
    });
    eng.autolink = [](std::string_view t) {
      if (t.find("ROMPE") != std::string_view::npos) throw std::runtime_error("enlace roto");
      return tolvane::testing::marking_autolink(t);
    };
    // kAbsent installs nothing instead of a lambda that throws, because the expected log differs:
    // an empty slot is reported as a converter not included in the build.
    if (pdf != Own::kAbsent)
      eng.pdf_to_markdown = [this](const fs::path&, const fs::path&, const std::string&) {
        return own("pdf", pdf, {});
      };
    if (docx != Own::kAbsent)
      eng.docx_to_markdown = [this](const fs::path&, const fs::path& assets_dir,
                                    const std::string& base) {
        // The folder name and the prefix go into the recorded name, so a case that expects
        // docx(dest,mi_prefijo) also checks what convert_one passes on.
        return own("docx(" + assets_dir.filename().string() + "," + base + ")", docx,
                   {"aviso de Word 1", "aviso de Word 2"});
      };
    if (xlsx != Own::kAbsent)
      eng.xlsx_to_markdown = [this](const fs::path&, const fs::path&, const std::string&) {
        return own("xlsx", xlsx, {"aviso de Excel"});
      };
    return eng;
  }

  ConversionResult own(const std::string& name, Own how, Warnings avisos) {
    // Recorded before the switch, so a converter that throws still shows up in calls.
    calls.push_back(name);
    switch (how) {
      case Own::kText: return {"texto de " + name + " https://a.example", std::move(avisos)};
      // The ideographic space U+3000 is there so that blankness has to be judged by Unicode white
      // space, not by ASCII alone.
      case Own::kBlank: return {" \n\t\u3000", std::move(avisos)};
      case Own::kBreaksAutolink: return {"ROMPE", std::move(avisos)};
      default: throw std::runtime_error("archivo dañado");
    }
  }
};

// One row: the file name and the converter behaviours going in, then the expected calls, log
// lines, text and warnings. No file is created under that name, as the fakes ignore the path.
struct Case {
  const char* label;
  const char* file;
  Own pdf, docx, xlsx;
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  std::string text;
  Warnings avisos;
};

// The fake answers with an escaped underscore, so this text shows two steps of the general path:
// the escape is removed and autolink adds its mark.
const std::string kGeneral = "[AL]general snake_case";
const std::string kTryGeneral = "probando el conversor general…";
constexpr Own A = Own::kAbsent, T = Own::kText, B = Own::kBlank, X = Own::kThrows,
              L = Own::kBreaksAutolink;

// The behaviours stand in the order pdf, docx, xlsx. Converters that a row should not reach are
// set to T, so a wrong route shows as another call and another text. A blank result keeps its
// warnings, while a failed one has none to keep, since the exception replaces the result.
const Case kCases[] = {
    {"pdf with text is returned as it is, not autolinked again", "Informe.PDF", T, T, T,
     {"pdf"}, {}, "texto de pdf https://a.example", {}},
    {"blank pdf falls back with an empty warning list", "a.pdf", B, T, T,
     {"pdf", "general"}, {"   ⚠ PDF sin texto extraíble; " + kTryGeneral}, kGeneral, {}},
    {"failing pdf names the failure", "a.pdf", X, T, T, {"pdf", "general"},
     {"   ⚠ Extractor enriquecido falló (archivo dañado); usando el conversor general…"},
     kGeneral, {}},
    {"absent pdf converter says so", "a.pdf", A, T, T, {"general"},
     {"   ⚠ Extractor enriquecido falló (el conversor de PDF propio no está incluido en esta "
      "compilación); usando el conversor general…"},
     kGeneral, {}},
    {"word with text is autolinked and keeps its warnings", "a.docx", T, T, T,
     {"docx(dest,mi_prefijo)"}, {}, "[AL]texto de docx(dest,mi_prefijo) https://a.example",
     {"aviso de Word 1", "aviso de Word 2"}},
    {"blank word keeps its warnings at the head", "a.DOCX", T, B, T,
     {"docx(dest,mi_prefijo)", "general"}, {"   ⚠ Word sin texto extraíble; " + kTryGeneral},
     kGeneral, {"aviso de Word 1", "aviso de Word 2"}},
    {"failing word drops its warnings", "a.docx", T, X, T, {"docx(dest,mi_prefijo)", "general"},
     {"   ⚠ Extractor de Word falló (archivo dañado); usando el conversor general…"}, kGeneral,
     {}},
    {"autolink failing on the word result is the word converter failing", "a.docx", T, L, T,
     {"docx(dest,mi_prefijo)", "general"},
     {"   ⚠ Extractor de Word falló (enlace roto); usando el conversor general…"}, kGeneral, {}},
    {"absent word converter says so", "a.docx", T, A, T, {"general"},
     {"   ⚠ Extractor de Word falló (el conversor de Word propio no está incluido en esta "
      "compilación); usando el conversor general…"},
     kGeneral, {}},
    {"xlsm goes to the spreadsheet converter", "Libro.XLSM", T, T, T, {"xlsx"}, {},
     "[AL]texto de xlsx https://a.example", {"aviso de Excel"}},
    {"blank spreadsheet", "a.xlsx", T, T, B, {"xlsx", "general"},
     {"   ⚠ Excel sin contenido; " + kTryGeneral}, kGeneral, {"aviso de Excel"}},
    {"failing spreadsheet", "a.xlsx", T, T, X, {"xlsx", "general"},
     {"   ⚠ Extractor de Excel falló (archivo dañado); usando el conversor general…"}, kGeneral,
     {}},
    {"absent spreadsheet converter", "a.xlsm", T, T, A, {"general"},
     {"   ⚠ Extractor de Excel falló (el conversor de Excel propio no está incluido en esta "
      "compilación); usando el conversor general…"},
     kGeneral, {}},
    {".doc goes straight to the general path", "a.doc", T, T, T, {"general"}, {}, kGeneral, {}},
    {".xls goes straight to the general path", "a.xls", T, T, T, {"general"}, {}, kGeneral, {}},
    {".pptx goes straight to the general path", "a.pptx", T, T, T, {"general"}, {}, kGeneral, {}},
    {"no extension goes to the general path", "pdf", T, T, T, {"general"}, {}, kGeneral, {}},
};

TEST(ConvertOne, RoutesEachExtensionAndFallsBackAsLogged) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Fakes fakes{c.pdf, c.docx, c.xlsx, {}};
    const e::Engine engine = fakes.engine();
    RecordingReporter reporter;
    ScratchDir dir;
    e::Route route;
    const ConversionResult r =
        e::convert_one(engine, dir / c.file, dir / "dest", "mi_prefijo", reporter, &route);
    EXPECT_EQ(fakes.calls, c.calls);
    // The route tells what the log tells: who gave the text, and why the
    // general converter had to.
    EXPECT_EQ(route.own, c.calls.back() != "general");
    // Derives the expected reason from the log line. The accented ó takes two bytes in UTF-8, so
    // "falló (" is 8 bytes long and the reason starts at open + 8: "falló (enlace roto); usando"
    // gives "enlace roto". A line without it, even the Excel one that says "sin contenido", maps
    // to "sin texto extraíble", and no line gives an empty reason.
    std::string fallback;
    if (!c.lines.empty()) {
      const std::string& line = c.lines[0];
      const auto open = line.find("falló (");
      fallback = open == std::string::npos
                     ? "sin texto extraíble"
                     : line.substr(open + 8, line.rfind("); usando") - open - 8);
    }
    EXPECT_EQ(route.fallback, fallback);
    EXPECT_EQ(reporter.lines, c.lines);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.avisos, c.avisos);
    // Every caught failure leaves its description for standard error.
    const bool failed = !c.lines.empty() && c.lines[0].find("falló") != std::string::npos;
    EXPECT_EQ(reporter.diagnostics.size(), failed ? 1u : 0u);
  }
}

// A .zip has no converter of its own to try, so the general converter's exception passes through
// to the caller, and no fallback line is logged.
TEST(ConvertOne, GeneralPathFailureLeavesTheRoutingUnlogged) {
  e::Engine engine;
  engine.md_converter = std::make_unique<FakeGeneral>(
      [](const fs::path&) -> std::string { throw std::runtime_error("ilegible"); });
  engine.autolink = tolvane::testing::marking_autolink;
  RecordingReporter reporter;
  EXPECT_THROW(e::convert_one(engine, "x.zip", "/tmp", "x", reporter), std::runtime_error);
  EXPECT_TRUE(reporter.lines.empty());
}

// The blank Word result sends the file to the general path, whose answer holds one complete image
// and one cut off with dots. The first is written to assets under the prefix and its link
// rewritten; the second only adds a warning, placed after the one from the Word converter.
TEST(ConvertOne, GeneralPathMovesImagesOutAndAppendsItsWarnings) {
  ScratchDir dir;
  const std::string png = tolvane::text::encode_base64(std::string("\x89PNG\r\n\x1a\n", 8));
  e::Engine engine;
  engine.md_converter = std::make_unique<FakeGeneral>([&](const fs::path&) {
    return "![uno](data:image/png;base64," + png + ")\n![dos](data:image/png;base64,iVBO...)\n";
  });
  engine.autolink = [](std::string_view t) { return std::string(t); };
  engine.docx_to_markdown = [](const fs::path&, const fs::path&, const std::string&) {
    return ConversionResult{"", {"aviso de Word"}};
  };
  RecordingReporter reporter;
  const auto r = e::convert_one(engine, dir / "Informe.docx", dir.path(), "Informe", reporter);
  EXPECT_TRUE(fs::exists(dir / "assets" / "Informe_img01.png"));
  EXPECT_NE(r.text.find("(assets/Informe_img01.png)"), std::string::npos) << r.text;
  EXPECT_EQ(r.avisos,
            (Warnings{"aviso de Word", "una imagen llegó ya truncada y no se pudo recuperar"}));
}

TEST(ConvertOne, EmptyGeneralSlotFailsClearly) {
  e::Engine engine;
  RecordingReporter reporter;
  // Caught by hand because the message itself is checked; FAIL covers a call that returns.
  try {
    e::convert_one(engine, "a.txt", "/tmp", "a", reporter);
    FAIL();
  } catch (const std::exception& ex) {
    EXPECT_STREQ(ex.what(), "el conversor general no está cargado");
  }
}

}  // namespace
