// The program itself, run as a separate process: what a start-up failure
// leaves behind, and a screenshot of the window on a virtual display.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../support/scratch_dir.hpp"
#include "app/failures.hpp"
#include "io/disk.hpp"

extern char** environ;

namespace fs = std::filesystem;
using tolvane::testing::ScratchDir;
using tolvane::io::read_file;

namespace {

// Runs a program with the environment changed as given (an empty value
// removes the variable); returns its wait status.
int run_program(std::vector<std::string> args, const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v.empty()) vars.erase(k);
    else vars[k] = v;
  }
  std::vector<std::string> env_text;
  for (const auto& [k, v] : vars) env_text.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const auto end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

TEST(FatalLog, EachFailureReplacesTheLogOfTheLastOne) {
  ScratchDir dir;
  setenv("TMPDIR", dir.path().c_str(), 1);
  tolvane::app::write_error_log("primer fallo: algo largo\nen dos líneas");
  tolvane::app::write_error_log("segundo fallo");
  unsetenv("TMPDIR");
  EXPECT_EQ(read_file(dir / "conversor_error.log"), "segundo fallo\n");
}

TEST(FatalLog, AWindowThatCannotStartLeavesTheLogBehind) {
  ScratchDir dir;
  tolvane::io::write_file(dir / "conversor_error.log", "un fallo anterior");
  // No display to open the window on.
  const int status = run_program({TOLVANE_WINDOW}, {{"TMPDIR", dir.path().string()},
                                                    {"QT_QPA_PLATFORM", "xcb"},
                                                    {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""}});
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string log = read_file(dir / "conversor_error.log");
  EXPECT_EQ(log.find("un fallo anterior"), std::string::npos);
  EXPECT_NE(log.find("tolvane: fallo fatal de Qt: "), std::string::npos) << log;
  EXPECT_NE(log.find("Llamadas:"), std::string::npos) << log;
}

// Not compared pixel by pixel: the pictures are left for a person to look
// at. The empty window shows the list's hint; the one after the run, a row
// whose long path lost its middle.
TEST(Screenshot, TheWindowEmptyAndAfterARunOnAVirtualDisplay) {
  if (!on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run no está instalado";
  const fs::path empty = fs::path(TOLVANE_SCREENSHOTS) / "ventana_vacia.png";
  const fs::path after = fs::path(TOLVANE_SCREENSHOTS) / "ventana.png";
  std::error_code ec;
  fs::create_directories(empty.parent_path(), ec);
  for (const auto& png : {empty, after}) fs::remove(png, ec);
  const int status = run_program({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", TOLVANE_SCREENSHOT_TOOL,
                                  empty.string(), after.string()},
                                 {{"QT_QPA_PLATFORM", "xcb"}});
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const auto& png : {empty, after}) {
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull()) << png;
    EXPECT_EQ(image.size(), QSize(660, 680)) << png;
  }
}

}  // namespace
