/*
 * Checks how an engine host goes from empty to ready, or stays empty after a failure. load hands
 * back the failure text, or nullopt when it worked, and report_engine_loaded turns that same value
 * into the status and log lines, so the tests call them in that order. The last test skips the
 * host and looks at what the real loader binds.
 */
#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "postprocess/autolink.hpp"

namespace e = tolvane::engine;
using tolvane::testing::RecordingReporter;

namespace {

TEST(EngineHost, LoadsOncePublishesAndReportsReady) {
  e::EngineHost host;
  RecordingReporter reporter;
  EXPECT_FALSE(host.ready());
  EXPECT_EQ(host.load(reporter), std::nullopt);
  ASSERT_TRUE(host.ready());
  ASSERT_NE(host.engine().md_converter, nullptr);
  EXPECT_EQ(host.engine().md_converter->display_name(), "el conversor general");
  EXPECT_EQ(host.engine().autolink("www.example.com"), tolvane::postprocess::autolink("www.example.com"));
  e::report_engine_loaded(reporter, std::nullopt);
  // The whole list is compared, so load itself must not have logged a line or set a status.
  EXPECT_EQ(reporter.events,
            (std::vector<std::string>{"status:Listo", "log:Motor de conversión listo."}));
}

TEST(EngineHost, AFailedLoadLeavesEverythingEmptyAndIsNotRetried) {
  e::EngineHost host;
  RecordingReporter reporter;
  int attempts = 0;
  auto failing = [&]() -> e::Engine {
    ++attempts;
    throw std::runtime_error("falta una biblioteca");
  };
  EXPECT_EQ(host.load(reporter, failing), "falta una biblioteca");
  // The second call has to return the remembered text without running the loader again, which is
  // why attempts stays at 1 after two calls.
  EXPECT_EQ(host.load(reporter, failing), "falta una biblioteca");
  EXPECT_EQ(attempts, 1);
  EXPECT_FALSE(host.ready());
  EXPECT_EQ(host.engine().md_converter, nullptr);
  ASSERT_EQ(reporter.diagnostics.size(), 1u);
  EXPECT_NE(reporter.diagnostics[0].find("falta una biblioteca"), std::string::npos);

  e::report_engine_loaded(reporter, "falta una biblioteca");
  EXPECT_EQ(reporter.events,
            (std::vector<std::string>{"status:Error al cargar el motor de conversión",
                                      "log:❌ No se pudo iniciar el motor: falta una biblioteca"}));
}

}  // namespace

namespace {

// The converters of our own are bound by the real loader; a slot left empty would send every such file down the fallback path.
TEST(LoadEngine, BindsTheLandedOwnConverters) {
  tolvane::engine::Engine engine = tolvane::engine::load_engine();
  EXPECT_TRUE(static_cast<bool>(engine.pdf_to_markdown));
  EXPECT_TRUE(static_cast<bool>(engine.docx_to_markdown));
  EXPECT_TRUE(static_cast<bool>(engine.xlsx_to_markdown));
  EXPECT_TRUE(static_cast<bool>(engine.autolink));
}

}  // namespace
