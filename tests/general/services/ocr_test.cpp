// Scanned PDFs read through text recognition. Recognition takes about a
// second a page, so few tests run it.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "general/converter.hpp"
#include "general/services/ocr.hpp"
#include "platform/cpu_time.hpp"
#include "general/readers/readers.hpp"
#include "../reading.hpp"
#include "../scans.hpp"

using ::testing::AllOf;
using ::testing::HasSubstr;
using tolvane::testing::GreyPicture;
using tolvane::testing::printed_page;
using tolvane::testing::ScratchDir;

namespace {

GreyPicture blank(int width, int height) { return {width, height, std::string(std::size_t(width) * height, '\xff')}; }

TEST(ScannedPdf, PagesAreRecognisedInOrderWithOneWarning) {
  ScratchDir dir;
  const auto file = dir.write(
      "escaneado.pdf", tolvane::testing::scanned_pdf({printed_page({"Acta de la reunión de enero"}, 300, 400, 80),
                                                      printed_page({"Firmado por el secretario"}, 300, 400, 80)}));
  tolvane::general::GeneralConverter converter;
  tolvane::postprocess::Warnings avisos;
  std::vector<std::string> log;
  const auto md = converter.convert_with_log(file, true, avisos,
                                                [&](std::string_view line) { log.emplace_back(line); });
  EXPECT_EQ(md, "Acta de la reunión de enero\n\nFirmado por el secretario");
  EXPECT_EQ(avisos, (std::vector<std::string>{"el texto de las páginas 1 y 2 procede de reconocimiento óptico "
                                              "(OCR): conviene comprobar cifras y nombres"}));
  EXPECT_EQ(log, (std::vector<std::string>{"   🔎 Reconociendo texto (OCR) en 2 páginas…"}));
}

// Files converted at once by one converter each recognise with a
// recogniser of their own: a recogniser shared by two threads mixes their
// pages up.
TEST(ScannedPdf, FilesConvertedAtOnceEachGetTheirOwnText) {
  ScratchDir dir;
  const std::vector<std::string> texts = {"Acta de la reunión de enero", "Factura pagada en marzo"};
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < texts.size(); ++i)
    files.push_back(dir.write("escaneado" + std::to_string(i) + ".pdf",
                              tolvane::testing::scanned_pdf({printed_page({texts[i]}, 300, 400, 80),
                                                             printed_page({texts[i]}, 300, 400, 80)})));
  tolvane::general::GeneralConverter converter;
  converter.files_at_once(texts.size());
  std::vector<std::string> got(texts.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < texts.size(); ++i)
      threads.emplace_back([&, i] { got[i] = converter.convert(files[i], true); });
  }
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(got[i], texts[i] + "\n\n" + texts[i]);
}

// A page that takes longer than its budget gives what was read before, and
// a warning that names it; nothing is blanked in silence.
TEST(ScannedPdf, APageThatRunsOutOfItsBudgetIsNamed) {
  ScratchDir dir;
  const auto file = dir.write("escaneado.pdf",
                              tolvane::testing::scanned_pdf({printed_page({"Acta de la reunión de enero"}, 300, 400, 80),
                                                             printed_page({"Firmado por el secretario"}, 300, 400, 80)}));
  tolvane::general::Ocr ocr;
  ocr.set_page_budget(std::chrono::milliseconds(1));
  tolvane::postprocess::Warnings avisos;
  tolvane::general::ReadOptions options{true, &avisos, &ocr, {}};
  tolvane::general::read_pdf(file, options);
  EXPECT_THAT(avisos, ::testing::IsSupersetOf(
                          {"se agotó el tiempo de reconocimiento en la página 1; el texto puede estar incompleto",
                           "se agotó el tiempo de reconocimiento en la página 2; el texto puede estar incompleto"}));
}

// The budget is the recogniser's own work: threads that keep every core
// busy make a page take longer, never read less.
TEST(ScannedPdf, ABusyMachineReadsTheSameText) {
  const auto page = printed_page({"La señal del camión llegó a Cádiz", "Año de publicación: 2024"}, 300, 400, 120);
  tolvane::general::Ocr ocr;
  ocr.keep_to_threads(1);
  const auto read = [&] {
    return ocr.recognise(reinterpret_cast<const unsigned char*>(page.samples.data()), page.width, page.height,
                         page.width, 300);
  };
  read();  // the language data is loaded once, outside what is measured
  const auto before = tolvane::platform::thread_cpu_time();
  const auto alone = read();
  const auto work = std::chrono::duration_cast<std::chrono::milliseconds>(tolvane::platform::thread_cpu_time() - before);
  ASSERT_FALSE(alone.cut);
  ASSERT_FALSE(alone.paragraphs.empty());

  // Twice the work it took alone, with more busy threads than cores: the
  // page now takes longer than that on the clock, but not in work.
  ocr.set_page_budget(std::max(work * 2, std::chrono::milliseconds(50)));
  std::atomic<bool> stop = false;
  std::vector<std::jthread> busy;
  for (unsigned i = 0; i < 2 * std::max(2U, std::thread::hardware_concurrency()) + 1; ++i)
    busy.emplace_back([&stop] {
      volatile unsigned sink = 0;
      while (!stop) sink = sink + 1;
    });
  const auto loaded = read();
  stop = true;
  EXPECT_FALSE(loaded.cut);
  EXPECT_EQ(loaded.paragraphs, alone.paragraphs);
}

TEST(ScannedPdf, MissingLanguageDataIsSaidClearly) {
  ScratchDir dir;
  const auto file = dir.write("escaneado.pdf", tolvane::testing::scanned_pdf({blank(100, 100)}));
  tolvane::general::Ocr without_data((dir / "no-hay-datos").string());
  tolvane::postprocess::Warnings avisos;
  tolvane::general::ReadOptions options{true, &avisos, &without_data, {}};
  try {
    tolvane::general::read_pdf(file, options);
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), AllOf(HasSubstr("faltan los datos de idioma de Tesseract"),
                                HasSubstr("tesseract-ocr-spa")));
  }
}

}  // namespace
