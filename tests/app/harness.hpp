// Driving the window in tests: dialogs answered in place, an engine of fakes
// that each test shapes, and waiting on the event loop for what a worker
// posts.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../engine/fakes.hpp"
#include "app/app.hpp"
#include "app/dialogs.hpp"
#include "io/disk.hpp"

namespace tolvane::testing {

// Records every dialog and answers from what the test queued; a chooser
// with nothing queued is cancelled, a question with nothing queued is
// answered no. Nothing ever blocks.
class ScriptedDialogs final : public app::Dialogs {
 public:
  struct Shown {
    std::string kind;  // "files", "folder", "information", "warning", "question"
    std::string title;
    std::string text;
  };

  QStringList choose_files(QWidget*, const QString& title) override {
    record("files", title, {});
    if (files.empty()) return {};
    QStringList out = files.front();
    files.pop_front();
    return out;
  }
  std::optional<QString> choose_folder(QWidget*, const QString& title) override {
    record("folder", title, {});
    if (folders.empty()) return std::nullopt;
    const bool chosen = folders.front().has_value();
    const QString folder = folders.front().value_or(QString());
    folders.pop_front();
    if (!chosen) return std::nullopt;
    return folder;
  }
  void information(QWidget*, const QString& title, const QString& text) override {
    record("information", title, text);
  }
  void warning(QWidget*, const QString& title, const QString& text) override {
    record("warning", title, text);
  }
  bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
    record("question", title, text);
    if (answers.empty()) return false;
    const bool out = answers.front();
    answers.pop_front();
    return out;
  }

  // The end of a run is recorded as an information box, whose text it is;
  // `open_offered` tells whether it offered to open the output folder.
  bool run_finished(QWidget*, const QString& title, const QString& text, bool offer_open) override {
    open_offered = offer_open;
    record("information", title, text);
    const bool open = offer_open && open_folder_answer;
    return open;
  }
  void open_folder(const QString& folder) override { opened.push_back(folder.toStdString()); }

  std::vector<Shown> shown;
  bool open_offered = false;
  bool open_folder_answer = false;  // press "Abrir carpeta de salida" when offered
  std::vector<std::string> opened;  // folders shown in the file manager
  std::deque<QStringList> files;
  std::deque<std::optional<QString>> folders;
  std::deque<bool> answers;
  std::function<void()> on_show;  // runs inside every dialog

 private:
  void record(const char* kind, const QString& title, const QString& text) {
    shown.push_back({kind, title.toStdString(), text.toStdString()});
    if (on_show) on_show();
  }
};

// Runs the event loop until `done` holds or the time is up.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The general converter of the fake engine takes a file's own bytes as its
// Markdown: "FALLA" in them makes it fail.
inline engine::Engine fake_engine() {
  engine::Engine eng;
  eng.md_converter = std::make_unique<FakeGeneral>([](const std::filesystem::path& p) {
    std::string content = io::read_file(p);
    if (content.find("FALLA") != std::string::npos) throw std::runtime_error("no se pudo leer");
    return content;
  });
  eng.autolink = [](std::string_view t) { return std::string(t); };
  return eng;
}

// An engine whose general converter stops at each file until the test lets
// it go on, and says which file it reached.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int allowed = 0;
  int reached = 0;

  std::function<engine::Engine()> loader() {
    return [this] {
      engine::Engine eng = fake_engine();
      eng.md_converter = std::make_unique<FakeGeneral>([this](const std::filesystem::path& p) {
        std::unique_lock lock(mutex);
        ++reached;
        changed.notify_all();
        changed.wait(lock, [&] { return allowed >= reached; });
        return io::read_file(p);
      });
      return eng;
    };
  }
  void allow(int n) {
    std::lock_guard lock(mutex);
    allowed = n;
    changed.notify_all();
  }
  bool wait_reached(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return reached >= n; });
  }
};

// One window on a root of its own, with the dialogs scripted.
class Window {
 public:
  explicit Window(std::function<engine::Engine()> loader = fake_engine, bool dnd = true)
      : root_(std::make_unique<QWidget>()),
        app_(std::make_unique<app::ConverterApp>(
            root_.get(), app::AppSettings{.dnd_available = dnd,
                                          .dialogs = &dialogs,
                                          .loader = std::move(loader),
                                          .platform = engine::Platform{false}})) {}

  ~Window() {
    close();
    // A test ends only when its background threads have, so nothing of one
    // test runs into the next.
    EXPECT_TRUE(background_.wait_idle(std::chrono::seconds(30)));
  }

  // Closes the window as the user does: the widgets and the window go.
  void close() {
    if (app_) background_ = app_->background();
    app_.reset();
    root_.reset();
  }

  app::ConverterApp& app() { return *app_; }
  const app::Widgets& w() const { return app_->widgets(); }
  app::BackgroundThreads background() const { return app_ ? app_->background() : background_; }

  bool wait_ready() {
    return wait_until([&] { return w().convert_btn->isEnabled(); });
  }
  // Presses Convert and waits for the run's completion box.
  bool run() {
    const std::size_t before = count("information");
    w().convert_btn->click();
    return wait_until([&] { return count("information") > before; });
  }
  std::size_t count(const std::string& kind) const {
    std::size_t n = 0;
    for (const auto& s : dialogs.shown) n += s.kind == kind;
    return n;
  }

  // The log as lines (its text ends with a line break after each message).
  std::vector<std::string> log_lines() const {
    const std::string all = w().log_text->toPlainText().toStdString();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == '\n') {
        lines.push_back(all.substr(start, i - start));
        start = i + 1;
      }
    if (start < all.size()) lines.push_back(all.substr(start));
    return lines;
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int i = 0; i < w().listbox->count(); ++i)
      out.push_back(w().listbox->item(i)->text().toStdString());
    return out;
  }

  ScriptedDialogs dialogs;

 private:
  std::unique_ptr<QWidget> root_;
  std::unique_ptr<app::ConverterApp> app_;
  app::BackgroundThreads background_;
};

}  // namespace tolvane::testing
