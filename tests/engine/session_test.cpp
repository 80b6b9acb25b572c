// The session both front ends present: the queue, the output folder, the
// Office check and one run at a time.
#include "engine/session.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/scratch_dir.hpp"
#include "engine/queue.hpp"
#include "fakes.hpp"
#include "io/disk.hpp"

namespace e = tolvane::engine;
namespace fs = std::filesystem;
using tolvane::testing::FakeGeneral;
using tolvane::testing::RecordingReporter;
using tolvane::testing::ScratchDir;
using tolvane::io::path_text;

namespace {

// Every file converts to its own content.
e::Engine copying_engine() {
  // Only the converter and the autolinker are set, and the autolinker hands its text back
  // unchanged, so the expected output follows from the bytes a test wrote.
  e::Engine engine;
  engine.md_converter = std::make_unique<FakeGeneral>(
      [](const fs::path& p) { return tolvane::io::read_file(p); });
  engine.autolink = [](std::string t) { return t; };
  return engine;
}

class SessionTest : public ::testing::Test {
 protected:
  // load answers true when the engine could not be built, so false is the good outcome here. A
  // fatal assertion in SetUp also keeps the test body from running against a session without an
  // engine.
  void SetUp() override { ASSERT_FALSE(session.load(reporter, copying_engine)); }

  ScratchDir dir;
  RecordingReporter reporter;
  e::Session session;
};

TEST_F(SessionTest, AddingLogsWhatWasAddedAndLeavesOutWhatItIsTold) {
  const std::string a = path_text(dir.write("a.txt", "a"));
  const std::string b = path_text(dir.write("b.txt", "b"));
  EXPECT_EQ(session.add_paths({"{" + a + "}"}, e::Session::Paths::kListSyntax, reporter), 1u);
  // Typed paths are exactly what they say: braces are part of the name.
  EXPECT_EQ(session.add_paths({"{" + b + "}"}, e::Session::Paths::kAsGiven, reporter), 0u);
  // Nothing is added, for two different reasons: a is already in the queue, and the predicate
  // returns true for b, which means leave it out.
  EXPECT_EQ(session.add_paths({a, b}, e::Session::Paths::kAsGiven, reporter,
                              [&](const std::string& f) { return f == b; }),
            0u);
  EXPECT_EQ(session.queue(), std::vector<std::string>{a});
  // One line after three calls: the two that added nothing logged nothing.
  EXPECT_EQ(reporter.lines, std::vector<std::string>{"Se agregaron 1 archivo(s) a la lista."});

  session.add_paths({b}, e::Session::Paths::kAsGiven, reporter);
  // The queue is a, b at this point. remove goes by position, so index 0 takes out a and b moves
  // up.
  session.remove(0);
  EXPECT_EQ(session.queue(), std::vector<std::string>{b});
  session.clear();
  EXPECT_TRUE(session.queue().empty());
}

TEST_F(SessionTest, AnOutputFolderThatLooksLikeADocumentIsWarnedAbout) {
  session.set_output_folder(path_text(dir / "notas"), reporter);
  EXPECT_TRUE(reporter.lines.empty());
  session.set_output_folder(path_text(dir / "notas.md"), reporter);
  // The warning does not veto the choice: the folder is stored all the same.
  EXPECT_EQ(session.output_folder(), path_text(dir / "notas.md"));
  ASSERT_EQ(reporter.lines.size(), 1u);
  EXPECT_EQ(reporter.lines[0], *e::output_folder_warning(path_text(dir / "notas.md")));
}

TEST_F(SessionTest, TheOfficeCheckKeepsWhatItFoundForTheRun) {
  const std::string open = path_text(dir.write("informe.docx", "x"));
  // Office leaves an owner file starting with ~$ beside a document it has open. This empty one is
  // enough for the check to take informe.docx as open.
  dir.write("~$informe.docx", "");
  session.add_paths({open}, e::Session::Paths::kAsGiven, reporter);
  // The answer becomes the result of the check, but the blocked path is kept even after a no. The
  // second check asks again instead of reusing the first answer, hence two questions at the end.
  reporter.answer = false;
  EXPECT_FALSE(session.check_open_files(reporter));
  EXPECT_EQ(session.bloqueados(), std::set<std::string>{open});
  reporter.answer = true;
  EXPECT_TRUE(session.check_open_files(reporter));
  EXPECT_EQ(reporter.questions.size(), 2u);
}

TEST_F(SessionTest, ASecondRunIsRefusedWhileOneIsGoing) {
  session.add_paths({path_text(dir.write("a.txt", "hola"))}, e::Session::Paths::kAsGiven, reporter);
  {
    e::Session::Run run = session.start_run();
    EXPECT_TRUE(session.running());
    try {
      session.start_run();
      ADD_FAILURE() << "a second run started";
    } catch (const e::RunGoing& refused) {
      EXPECT_EQ(refused.what(), std::string(e::kRunGoing));
    }
    // A run that never converts frees the session when it goes.
  }
  EXPECT_FALSE(session.running());

  // A front end answers the end of a run by offering the next one: by then
  // the session takes it.
  bool next_accepted = false;
  struct OnDone : RecordingReporter {
    std::function<void()> then;
    void conversion_done(const e::RunCounts& c) override {
      RecordingReporter::conversion_done(c);
      then();
    }
  } on_done;
  // This runs inside convert, from conversion_done. next is dropped unconverted when the lambda
  // returns, which ends its claim without starting another conversion.
  on_done.then = [&] {
    EXPECT_FALSE(session.running());
    e::Session::Run next = session.start_run();
    next_accepted = true;
  };
  // The temporary Run lives until the end of this statement, so its destructor cannot be what
  // frees the session for the callback. convert has to give up the claim itself before it reports
  // that it is done.
  const e::RunCounts counts = session.start_run().convert(on_done);
  EXPECT_TRUE(next_accepted);
  EXPECT_EQ(counts.ok, 1u);
  EXPECT_EQ(tolvane::io::read_file(dir / "a.md"), "hola\n");
}

TEST_F(SessionTest, ARunConvertsTheQueueAsItStoodWhenItWasClaimed) {
  const std::string a = path_text(dir.write("a.txt", "a"));
  session.add_paths({a}, e::Session::Paths::kAsGiven, reporter);
  e::Session::Run run = session.start_run();
  session.clear();
  session.add_paths({path_text(dir.write("b.txt", "b"))}, e::Session::Paths::kAsGiven, reporter);
  EXPECT_EQ(run.convert(reporter).ok, 1u);
  EXPECT_TRUE(fs::exists(dir / "a.md"));
  EXPECT_FALSE(fs::exists(dir / "b.md"));
}

TEST_F(SessionTest, ARunThatBreaksFreesTheSession) {
  session.add_paths({path_text(dir.write("a.txt", "a"))}, e::Session::Paths::kAsGiven, reporter);
  struct Breaking : RecordingReporter {
    void set_progress(std::size_t, std::size_t) override { throw std::bad_alloc(); }
  } breaking;
  e::Session::Run run = session.start_run();
  EXPECT_THROW(run.convert(breaking), std::bad_alloc);
  // run is still in scope, so it is convert that released the claim while the exception passed
  // through, not the destructor.
  EXPECT_FALSE(session.running());
  EXPECT_NO_THROW(session.start_run());
}

TEST(Session, NoRunBeforeTheEngineIsReady) {
  e::Session session;
  EXPECT_FALSE(session.ready());
  EXPECT_THROW(session.start_run(), std::logic_error);
  RecordingReporter reporter;
  // The factory's exception does not leave load: it comes back as a true result, and the session
  // stays unready, so start_run still throws.
  EXPECT_TRUE(session.load(reporter, []() -> e::Engine { throw std::runtime_error("falta algo"); }));
  EXPECT_FALSE(session.ready());
  EXPECT_THROW(session.start_run(), std::logic_error);
}

}  // namespace
