// The window's speed aims, on a real display (run it under xvfb-run when
// there is none: bench/window does):
//  - StartToFirstPaint: from starting the program to the window's first
//    paint (aim: under 150 ms; the window must show within 500 ms);
//    counter ready_after_paint_ms: from that paint to the log's "Motor de
//    conversión listo." (aim: under 50 ms).
//  - ThousandFileRun: a whole run of 1,000 small text files with the real
//    engine while the UI thread ticks a 1 ms timer; counter max_stall_ms is
//    the longest the event loop went without ticking (aim: under 50 ms),
//    max_stall_cpu_ms what the UI thread itself worked during that stall.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/dialogs.hpp"
#include "app/estilo.hpp"
#include "io/disk.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long long thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Runs the probe; returns its two marks, or nothing if it failed.
struct ProbeMarks {
  long long start = 0, paint = 0, ready = 0, main = 0, built = 0;
};

bool run_probe(ProbeMarks& m) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char probe[] = TOLVANE_STARTUP_PROBE;
  char* argv[] = {probe, nullptr};
  pid_t pid = 0;
  m.start = now_ns();
  const int spawned = posix_spawn(&pid, probe, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return std::sscanf(text.c_str(), "%lld %lld %lld %lld", &m.paint, &m.ready, &m.main, &m.built) == 4 &&
         m.paint > 0 && m.ready > 0;
}

void StartToFirstPaint(benchmark::State& state) {
  double ready_after_paint = 0, worst_paint = 0, to_main = 0, to_built = 0;
  auto ms = [](long long from, long long to) { return static_cast<double>(to - from) / 1e6; };
  for (auto _ : state) {
    ProbeMarks m;
    if (!run_probe(m)) {
      state.SkipWithError("la sonda de arranque falló (¿hay pantalla?)");
      return;
    }
    state.SetIterationTime(ms(m.start, m.paint) / 1e3);
    worst_paint = std::max(worst_paint, ms(m.start, m.paint));
    ready_after_paint += ms(m.paint, m.ready);
    to_main += ms(m.start, m.main);
    to_built += ms(m.start, m.built);
  }
  const auto n = static_cast<double>(state.iterations());
  // Negative when the engine was ready before the first paint.
  state.counters["ready_after_paint_ms"] = ready_after_paint / n;
  state.counters["worst_paint_ms"] = worst_paint;
  state.counters["to_main_ms"] = to_main / n;
  state.counters["to_built_ms"] = to_built / n;
}
BENCHMARK(StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

class QuietDialogs final : public tolvane::app::Dialogs {
 public:
  QStringList choose_files(QWidget*, const QString&) override { return {}; }
  std::optional<QString> choose_folder(QWidget*, const QString&) override { return {}; }
  void information(QWidget*, const QString&, const QString&) override { ++boxes; }
  void warning(QWidget*, const QString&, const QString&) override { ++boxes; }
  bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
  bool run_finished(QWidget*, const QString&, const QString&, bool) override {
    ++boxes;
    return false;
  }
  void open_folder(const QString&) override {}
  int boxes = 0;
};

// 1,000 small technical notes, as a user drops a folder of them.
std::vector<std::string> thousand_files(const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<std::string> files;
  for (int i = 0; i < 1000; ++i) {
    std::string text = "# Nota " + std::to_string(i) + "\n\n";
    for (int k = 0; k < 20; ++k)
      text += "El parámetro max_retry_count_" + std::to_string(k) +
              " se documenta en https://example.com/docs/" + std::to_string(i) + ".\n";
    const fs::path file = dir / ("nota_" + std::to_string(i) + ".txt");
    tolvane::io::write_file(file, text);
    files.push_back(tolvane::io::path_text(file));
  }
  return files;
}

void ThousandFileRun(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("tolvane-bench-" + std::to_string(getpid()));
  const auto files = thousand_files(dir / "notas");
  double worst_stall = 0, worst_stall_cpu = 0;
  for (auto _ : state) {
    QuietDialogs dialogs;
    QWidget root;
    tolvane::app::ConverterApp app(&root, {.dialogs = &dialogs});
    root.show();
    app.add_paths(files);
    while (!app.widgets().convert_btn->isEnabled()) QApplication::processEvents();

    QElapsedTimer since_tick;
    qint64 stall = 0, stall_cpu = 0, cpu_at_tick = thread_cpu_ns();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 cpu = thread_cpu_ns();
      if (since_tick.nsecsElapsed() > stall) {
        stall = since_tick.nsecsElapsed();
        stall_cpu = cpu - cpu_at_tick;
      }
      cpu_at_tick = cpu;
      since_tick.restart();
    });
    const long long start = now_ns();
    since_tick.start();
    ticker.start(1);
    app.start_conversion();
    while (dialogs.boxes == 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    state.SetIterationTime(static_cast<double>(now_ns() - start) / 1e9);
    if (static_cast<double>(stall) / 1e6 > worst_stall) {
      worst_stall = static_cast<double>(stall) / 1e6;
      worst_stall_cpu = static_cast<double>(stall_cpu) / 1e6;
    }
    app.background().wait_idle(std::chrono::seconds(60));
  }
  state.counters["max_stall_ms"] = worst_stall;
  // How much of that stall the UI thread spent working; the rest it waited
  // for a processor (or the display server) on a busy machine.
  state.counters["max_stall_cpu_ms"] = worst_stall_cpu;
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(ThousandFileRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QApplication toolkit(argc, argv);
  tolvane::app::apply_flat_style();
  tolvane::app::register_font_substitutes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
