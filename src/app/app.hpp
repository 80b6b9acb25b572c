// The desktop window: one ConverterApp per program. It owns the window's
// widgets and presents a session (the engine, the file queue, the output
// folder and the run), and it is one more reporter of the same batch run
// the command line uses: the run's worker changes the window only through
// calls posted to the UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "app/background.hpp"
#include "engine/engine.hpp"
#include "engine/host_rules.hpp"
#include "engine/reporter.hpp"
#include "engine/session.hpp"

class QFrame;
class QLabel;
class QListWidget;
class QMimeData;
class QPlainTextEdit;
class QProgressBar;
class QVBoxLayout;
class QPushButton;
class QWidget;

namespace tolvane::app {

class Dialogs;
class UiBridge;
class WindowReporter;

// Whether the toolkit's platform delivers drops of files from the desktop
// (DND_AVAILABLE). Decided once, before the window exists.
bool dnd_available();

// How the window is set up: the program passes the real pieces, tests their
// stand-ins.
struct AppSettings {
  bool dnd_available = false;
  Dialogs* dialogs = nullptr;  // required; outlives the window
  std::function<engine::Engine()> loader = engine::load_engine;
  engine::Platform platform = engine::Platform::host();
};

// The widgets other code reads: the window's own, named as the window
// calls them.
struct Widgets {
  QLabel* subtitle = nullptr;
  QLabel* files_title = nullptr;  // over the file card, with the count of queued files
  QFrame* drop_frame = nullptr;
  QListWidget* listbox = nullptr;
  QPushButton* browse_files_btn = nullptr;
  QPushButton* browse_folder_btn = nullptr;
  QPushButton* remove_btn = nullptr;
  QPushButton* clear_btn = nullptr;
  QLabel* output_label = nullptr;
  QPushButton* output_btn = nullptr;
  QPushButton* convert_btn = nullptr;
  QProgressBar* progress = nullptr;
  QLabel* status_label = nullptr;
  QFrame* log_card = nullptr;
  QPlainTextEdit* log_text = nullptr;
};

class ConverterApp : public QObject {
 public:
  // Builds the whole window on `root` and starts loading the engine on a
  // background thread. On the UI thread. `root` outlives the ConverterApp.
  ConverterApp(QWidget* root, AppSettings settings);
  ~ConverterApp() override;
  ConverterApp(const ConverterApp&) = delete;
  ConverterApp& operator=(const ConverterApp&) = delete;

  // The bridge. Any thread: a call posted after the window is gone does
  // nothing.
  void ui(std::function<void()> call);
  // Appends one line to the log: at once on the UI thread, posted from any
  // other.
  void log(std::string_view message);
  // Always posted, even from the UI thread.
  void set_status(std::string_view text);
  void set_progress(std::size_t value, std::size_t maximum);

  // The file queue and the output folder (UI thread).
  void add_paths(const std::vector<std::string>& paths);
  void on_drop(const QMimeData& data);
  void browse_files();
  void browse_folder();
  void remove_selected();
  void clear_list();
  void choose_output_dir();

  // The Convert button (UI thread): it starts a run, and while one goes on
  // it reads "Detener" and stops it.
  void start_conversion();
  void stop_conversion();

  const std::vector<std::string>& files_to_convert() const { return session_->queue(); }
  std::string output_dir() const { return session_->output_folder(); }
  const std::set<std::string>& bloqueados() const { return session_->bloqueados(); }
  bool engine_ready() const;
  bool dnd() const { return dnd_available_; }
  const Widgets& widgets() const { return w_; }
  QWidget* root() const { return root_; }
  // The engine loader and the run's worker; they may outlive the window.
  BackgroundThreads background() const { return background_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class WindowReporter;

  void build_ui();
  void build_header(QVBoxLayout* outer);
  void build_file_card(QVBoxLayout* stack);
  void build_queue_buttons(QVBoxLayout* stack);
  void build_output_card(QVBoxLayout* stack);
  void build_run_controls(QVBoxLayout* stack);
  void build_log(QVBoxLayout* stack);
  void connect_widgets();
  void load_engine();
  void on_engine_ready(const std::optional<std::string>& error);
  void convert_all(engine::Session::Run run);
  void on_conversion_done(const engine::RunCounts& counts);
  void on_file_outcome(const engine::FileOutcome& outcome);
  void clear_marks();
  void connect_keys();
  std::string folder_to_open() const;
  void on_run_broken();
  void set_convert_idle();
  void show_queue_count();

  // What posted calls do on the UI thread.
  void append_log(const std::string& message);
  void show_status(const std::string& text);
  void show_progress(std::size_t value, std::size_t maximum);

  QWidget* root_;
  bool dnd_available_;
  Dialogs* dialogs_;
  std::function<engine::Engine()> loader_;
  engine::Platform platform_;

  std::shared_ptr<UiBridge> bridge_;
  std::shared_ptr<WindowReporter> reporter_;
  // The engine, the queue, the output folder and the run, shared with the
  // loader and every worker.
  std::shared_ptr<engine::Session> session_;
  BackgroundThreads background_;
  Widgets w_;
  // How each file of the run going on (or the last run) ended, in order.
  std::vector<engine::FileOutcome> outcomes_;
  // From the start of a run until its end is shown: Convert reads
  // "Detener".
  bool converting_ = false;
  bool list_height_kept_ = false;
};

}  // namespace tolvane::app
