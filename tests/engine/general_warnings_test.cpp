// What the general converter reports beside its text reaches the file's
// warning list between what came before (a blank Word result's warnings) and
// what the repair of its images adds.
#include <gtest/gtest.h>

#include "../support/scratch_dir.hpp"
#include "engine/engine.hpp"
#include "fakes.hpp"

namespace e = tolvane::engine;
namespace fs = std::filesystem;
using tolvane::postprocess::Warnings;
using tolvane::postprocess::ConversionResult;

namespace {

// The warning and the damaged image come from convert_with_warnings and not from plain convert, so
// the expected list appears only if the engine's call gets there.
class ReportingGeneral : public tolvane::general::DocumentConverter {
 public:
  std::string convert(const fs::path&, bool) override { return "sin avisos"; }
  std::string convert_with_warnings(const fs::path&, bool, Warnings& avisos) override {
    avisos.push_back("«b.csv» no se pudo convertir");
    // The image data breaks off in dots, which makes the repair add the third expected warning.
    return "texto\n![x](data:image/png;base64,iVBO...)\n";
  }
  std::string_view display_name() const override { return "el conversor general"; }
};

TEST(ConvertOne, GeneralConverterWarningsComeBeforeThoseOfTheRepair) {
  tolvane::testing::ScratchDir dir;
  e::Engine engine;
  engine.md_converter = std::make_unique<ReportingGeneral>();
  engine.autolink = [](std::string_view t) { return std::string(t); };
  engine.docx_to_markdown = [](const fs::path&, const fs::path&, const std::string&) {
    // A result of one blank counts as no text, so the file goes on to the general converter, but
    // the warning that came with it must be kept.
    return ConversionResult{" ", {"aviso de Word"}};
  };
  tolvane::testing::RecordingReporter reporter;
  const auto r = e::convert_one(engine, dir / "a.docx", dir.path(), "a", reporter);
  // The order is that of the steps: the Word attempt, the general converter, then the repair of
  // its text.
  EXPECT_EQ(r.avisos, (Warnings{"aviso de Word", "«b.csv» no se pudo convertir",
                                "una imagen llegó ya truncada y no se pudo recuperar"}));
}

// A general converter that announces slow work, as the recognition of a
// scanned PDF does.
class AnnouncingGeneral : public tolvane::general::DocumentConverter {
 public:
  std::string convert(const fs::path&, bool) override { return "texto"; }
  // The line goes out through log while the conversion is still running, not with the result at
  // its end.
  std::string convert_with_log(const fs::path&, bool, Warnings&, const LogLine& log) override {
    log("   🔎 Reconociendo texto (OCR) en 2 páginas…");
    return "texto";
  }
  std::string_view display_name() const override { return "el conversor general"; }
};

TEST(ConvertOne, GeneralConverterLinesReachTheLogAfterTheFallbackLine) {
  tolvane::testing::ScratchDir dir;
  e::Engine engine;
  engine.md_converter = std::make_unique<AnnouncingGeneral>();
  engine.autolink = [](std::string_view t) { return std::string(t); };
  // The blank text forces the fallback, whose own line must be logged before the general converter
  // starts for the order below to hold.
  engine.pdf_to_markdown = [](const fs::path&, const fs::path&, const std::string&) { return ConversionResult{" ", {}}; };
  tolvane::testing::RecordingReporter reporter;
  e::convert_one(engine, dir / "a.pdf", dir.path(), "a", reporter);
  EXPECT_EQ(reporter.lines, (std::vector<std::string>{"   ⚠ PDF sin texto extraíble; probando el conversor general…",
                                                      "   🔎 Reconociendo texto (OCR) en 2 páginas…"}));
}

}  // namespace
