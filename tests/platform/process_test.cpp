#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <typeinfo>
#include <stdexcept>
#include <vector>

#include "platform/library.hpp"
#include "platform/system.hpp"
#include "../support/scratch_dir.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace p = tolvane::platform;
namespace fs = std::filesystem;

namespace {

class PlatformProcess : public ::testing::Test {
 protected:
  // Runs a shell command in a group of its own; `stop` as the watch.
  p::ProcessEnd run(const std::string& command, const std::function<bool()>& stop = [] { return false; },
                    std::vector<std::string> env = {}, const p::StartOptions& options = {}) {
    if (env.empty()) env = p::environment();
    p::ProcessId id = 0;
    EXPECT_EQ(p::start_in_group({"/bin/sh", "-c", command}, output(), env, id, options), 0);
    return p::wait_then_end_group(id, stop);
  }
  fs::path output() const { return dir_ / "salida.txt"; }
  std::string said() const { return tolvane::io::read_file(output()); }

  tolvane::testing::ScratchDir dir_;
};

TEST_F(PlatformProcess, TellsAnExitFromASignal) {
  struct Case {
    std::string command;
    bool signalled;
    int exit_code;
  };
  for (const Case& c : std::vector<Case>{{"exit 0", false, 0}, {"exit 3", false, 3}, {"kill -SEGV $$", true, 0}}) {
    SCOPED_TRACE(c.command);
    const p::ProcessEnd end = run(c.command);
    EXPECT_FALSE(end.timed_out);
    EXPECT_EQ(end.signalled, c.signalled);
    EXPECT_EQ(end.exit_code, c.exit_code);
  }
}

TEST_F(PlatformProcess, GetsTheEnvironmentGivenAndWritesItsOutputAndErrorsToTheFile) {
  run("echo \"$TOLVANE_PRUEBA\"; echo error >&2; read x; echo \"leído: $x\"", [] { return false; },
      {"TOLVANE_PRUEBA=ñandú", "PATH=/usr/bin:/bin"});
  EXPECT_EQ(said(), "ñandú\nerror\nleído: \n");
  EXPECT_EQ(fs::status(output()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PlatformProcess, GivingUpKillsTheWholeGroup) {
  // The shell starts a child that would outlive it, then waits.
  const fs::path marker = dir_ / "hijo.txt";
  const auto start = std::chrono::steady_clock::now();
  const p::ProcessEnd end =
      run("(sleep 0.5; echo tarde > '" + marker.string() + "') & sleep 30",
          [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); });
  EXPECT_TRUE(end.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Had the child survived its shell, it would have written by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_FALSE(fs::exists(marker));
}

// The work of a group is what its processes (children included) spend on
// a processor; waiting adds nothing to it.
TEST_F(PlatformProcess, MeasuresTheWorkOfTheWholeGroup) {
  p::ProcessId id = 0;
  // A child that works and one that waits, under a shell that waits.
  ASSERT_EQ(p::start_in_group({"/bin/sh", "-c", "sh -c 'while :; do :; done' & sleep 300 & wait"}, output(),
                              p::environment(), id),
            0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool worked = false;
  p::wait_then_end_group(id, [&] {
    worked = p::group_cpu_time(id) >= std::chrono::milliseconds(300);
    return worked || std::chrono::steady_clock::now() > give_up;
  });
  EXPECT_TRUE(worked);

  ASSERT_EQ(p::start_in_group({"/bin/sh", "-c", "sleep 300"}, output(), p::environment(), id), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  p::wait_then_end_group(id, [&] { return std::chrono::steady_clock::now() > until; });
  // Starting the shell and sleep costs a few milliseconds, no more.
  EXPECT_LT(p::group_cpu_time(id), std::chrono::milliseconds(200));
}

TEST_F(PlatformProcess, AProgramThatCannotStartIsAnError) {
  p::ProcessId id = 0;
  EXPECT_NE(p::start_in_group({(dir_ / "no-existe").string()}, output(), p::environment(), id), 0);
}

// A session of its own and a memory bound (which takes another way of
// starting) keep everything a plain start gives: the output, the exit, the
// group that goes as a whole.
TEST_F(PlatformProcess, StartsInItsOwnSessionUnderAMemoryBound) {
  const std::vector<p::StartOptions> ways = {{true, 0}, {false, 64u << 20}, {true, 64u << 20}};
  for (const p::StartOptions& way : ways) {
    SCOPED_TRACE(std::to_string(way.own_session) + " " + std::to_string(way.memory));
    // Field 6 of /proc/<pid>/stat is the session, 5 the group.
    const p::ProcessEnd end = run("echo $$ $(cut -d' ' -f5,6 /proc/$$/stat) $(ulimit -v); exit 4", [] { return false; },
                                  {}, way);
    EXPECT_EQ(end.exit_code, 4);
    const std::string line = said();
    const auto fields = tolvane::text::split_whitespace(line);
    ASSERT_EQ(fields.size(), 4u) << line;
    EXPECT_EQ(fields[1], fields[0]);  // leads its group
    EXPECT_EQ(fields[2] == fields[0], way.own_session);
    EXPECT_EQ(fields[3], way.memory > 0 ? std::to_string(way.memory >> 10) : "unlimited");

    const fs::path marker = dir_ / "hijo.txt";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(run("(sleep 0.5; echo tarde > '" + marker.string() + "') & sleep 30",
                    [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); }, {},
                    way)
                    .timed_out);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(fs::exists(marker));

    p::ProcessId id = 0;
    EXPECT_NE(p::start_in_group({(dir_ / "no-existe").string()}, output(), p::environment(), id, way), 0);
  }
  // The bound holds: a shell that tries to take 256 MiB fails.
  const p::ProcessEnd end = run("x=$(head -c 268435456 /dev/zero | tr '\\0' a); echo ${#x}", [] { return false; },
                                {}, {false, 64u << 20});
  EXPECT_TRUE(end.signalled || end.exit_code != 0 || said().find("268435456") == std::string::npos) << said();
}

TEST(PlatformSystem, AnswersAboutThisProcess) {
  EXPECT_FALSE(p::process_gone(p::current_process()));
  EXPECT_GT(p::usable_cores(), 0u);
  EXPECT_TRUE(p::program_file().is_absolute());
  EXPECT_EQ(p::readable_name(typeid(std::runtime_error).name()), "std::runtime_error");
  EXPECT_EQ(p::readable_name("no_es_un_nombre"), "no_es_un_nombre");
  EXPECT_EQ(p::loaded_symbol("libno-existe.so.1", "f"), nullptr);
  EXPECT_EQ(p::loaded_symbol(nullptr, "tolvane_no_existe"), nullptr);
  std::string error;
  EXPECT_EQ(p::open_library("/no/existe/libno.so", error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
