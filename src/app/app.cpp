#include "app/app.hpp"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>

#include "app/bridge.hpp"
#include "app/dialogs.hpp"
#include "app/drops.hpp"
#include "app/estilo.hpp"
#include "app/failures.hpp"
#include "app/views.hpp"
#include "engine/failure.hpp"
#include "engine/run.hpp"
#include "engine/session.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace tolvane::app {

namespace {

constexpr char kConvertLabel[] = "CONVERTIR A MARKDOWN";
constexpr char kStopLabel[] = "Detener";
constexpr char kStoppingLabel[] = "Deteniendo…";
// How many failed files the end of a run names before it counts the rest.
constexpr std::size_t kFailuresListed = 8;
constexpr char kLoadingEngine[] = "Cargando motor…";
constexpr char kInitialOutputText[] = "  Salida: misma carpeta que cada archivo";
constexpr char kFilesTitle[] = "ARCHIVOS";
// What the empty list says: how to fill it, in the subtitle's words.
constexpr char kDropHint[] = "Arrastra aquí archivos o carpetas";
constexpr char kBrowseHint[] = "Usa 'Examinar archivos' o 'Examinar carpeta'";
constexpr int kLogLines = 7;
constexpr int kLogMargin = 1;  // around the log's text, inside its card's spacing
constexpr int kProgressHeight = 14;

QString qtext(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string utf8(const QString& s) { return s.toStdString(); }

QFont window_font(qreal points, bool bold = false) {
  QFont font(qtext(kTextFont));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

QLabel* make_label(const char* text, const char* name, const QFont& font) {
  auto* label = new QLabel(QString::fromUtf8(text));
  label->setObjectName(name);
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QPushButton* make_button(const char* text, const char* name, const QFont& font) {
  auto* button = new QPushButton(QString::fromUtf8(text));
  button->setObjectName(name);
  button->setFont(font);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// A layout on `owner` (or for nesting, without one) with the given outer
// margins and spacing between its items.
template <class Layout>
Layout* layout_on(QWidget* owner, QMargins margins = {}, int spacing = 0) {
  auto* layout = new Layout(owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return layout;
}

QFrame* make_card(const char* name) {
  auto* card = new QFrame;
  card->setObjectName(name);
  card->setProperty("card", true);
  return card;
}

}  // namespace

// The run's reporter and the window's bridge in one: everything a run
// reports reaches the widgets as calls posted to the UI thread, in order.
// A worker may hold it after the window is gone; its posts are then
// dropped, and `app_` is only used by calls that run on the UI thread while
// the window exists.
class WindowReporter final : public engine::Reporter {
 public:
  WindowReporter(ConverterApp* app, std::shared_ptr<UiBridge> bridge)
      : app_(app), bridge_(std::move(bridge)) {}

  void post(std::function<void()> call) { bridge_->post(std::move(call)); }

  void log(std::string_view line) override {
    std::string message(line);
    if (bridge_->on_ui_thread()) {
      if (!bridge_->closed()) app_->append_log(message);
      return;
    }
    post([app = app_, message = std::move(message)] { app->append_log(message); });
  }

  void set_status(std::string_view text) override {
    post([app = app_, text = std::string(text)] { app->show_status(text); });
  }

  void set_progress(std::size_t value, std::size_t maximum) override {
    post([app = app_, value, maximum] { app->show_progress(value, maximum); });
  }

  void file_outcome(const engine::FileOutcome& outcome) override {
    post([app = app_, outcome] { app->on_file_outcome(outcome); });
  }

  void conversion_done(const engine::RunCounts& counts) override {
    post([app = app_, counts] { app->on_conversion_done(counts); });
  }

  // Asked on the UI thread, by the Office check before a run.
  bool ask(std::string_view title, std::string_view question) override {
    if (!bridge_->on_ui_thread() || bridge_->closed()) return false;
    return app_->dialogs_->ask_yes_no(app_->root_, qtext(title), qtext(question));
  }

  void engine_loaded(std::optional<std::string> error) {
    post([app = app_, error = std::move(error)] { app->on_engine_ready(error); });
  }

  void run_broken() {
    post([app = app_] { app->on_run_broken(); });
  }

 private:
  ConverterApp* app_;
  std::shared_ptr<UiBridge> bridge_;
};

bool dnd_available() {
  // Desktop platforms deliver drops from the file manager; the offscreen,
  // framebuffer and remote ones do not.
  const QString platform = QGuiApplication::platformName();
  return platform == "xcb" || platform.startsWith("wayland") || platform == "windows" ||
         platform == "cocoa";
}

ConverterApp::ConverterApp(QWidget* root, AppSettings settings)
    : root_(root),
      dnd_available_(settings.dnd_available),
      dialogs_(settings.dialogs),
      loader_(std::move(settings.loader)),
      platform_(settings.platform),
      bridge_(UiBridge::create(this)),
      reporter_(std::make_shared<WindowReporter>(this, bridge_)),
      session_(std::make_shared<engine::Session>(settings.platform)) {
  root_->setWindowTitle("Tolvane");
  root_->resize(660, 680);
  root_->setMinimumSize(560, 600);
  root_->setObjectName("window");
  root_->setAttribute(Qt::WA_StyledBackground, true);
  // The window is gone with its root widget, even if this object lives on.
  connect(root_, &QObject::destroyed, this, [bridge = bridge_] { bridge->close(); });
  build_ui();
  // The file list keeps the height it has when the window first shows, the
  // log its seven lines; a window made larger then gives the log the room.
  root_->installEventFilter(this);
  load_engine();
}

ConverterApp::~ConverterApp() {
  // Before any member goes: from here on, what a background thread posts is
  // dropped, and the drains already queued for this object are discarded
  // with it.
  bridge_->close();
}

void ConverterApp::build_ui() {
  root_->setStyleSheet(style_sheet());
  auto* outer = layout_on<QVBoxLayout>(root_);
  build_header(outer);

  // 2: the body, from top to bottom.
  auto* body = new QFrame;
  body->setObjectName("body");
  auto* stack = layout_on<QVBoxLayout>(body, {16, 14, 16, 14});
  outer->addWidget(body, 1);

  build_file_card(stack);
  build_queue_buttons(stack);
  build_output_card(stack);
  build_run_controls(stack);
  build_log(stack);
  connect_widgets();
}

// 1: the header band.
void ConverterApp::build_header(QVBoxLayout* outer) {
  auto* header = new QFrame;
  header->setObjectName("header");
  auto* band = layout_on<QHBoxLayout>(header);
  QFont icon_font = window_font(18);
  // The emoji fonts first: the text fonts' stand-ins draw the icon as a
  // plain outline, or not at all.
  icon_font.setFamilies({"Noto Color Emoji", "Segoe UI Emoji", qtext(kTextFont)});
  auto* icon = make_label("📄", "icon", icon_font);
  icon->setAlignment(Qt::AlignCenter);
  icon->setMinimumWidth(3 * QFontMetrics(icon_font).horizontalAdvance('0'));
  auto* icon_box = layout_on<QVBoxLayout>(nullptr, {14, 12, 4, 12});
  icon_box->addWidget(icon);
  band->addLayout(icon_box);
  auto* column = layout_on<QVBoxLayout>(nullptr, {0, 10, 0, 10});
  column->addStretch();
  column->addWidget(make_label("TOLVANE", "title", window_font(13, true)));
  w_.subtitle = make_label(dnd_available_ ? "Arrastra archivos o carpetas, o usa los botones de abajo"
                                          : "Arrastrar y soltar no disponible — usa 'Examinar archivos'",
                           "subtitle", window_font(9));
  column->addWidget(w_.subtitle);
  column->addStretch();
  band->addLayout(column, 1);
  outer->addWidget(header);
}

// 2a: the file card, under its title, which counts the queued files. It
// keeps the height it has when the window first shows; the log takes what
// the window grows by.
void ConverterApp::build_file_card(QVBoxLayout* stack) {
  w_.files_title = make_label(kFilesTitle, "files_title", window_font(9, true));
  stack->addWidget(w_.files_title);
  stack->addSpacing(4);
  w_.drop_frame = make_card("drop_frame");
  auto* card_box = layout_on<QVBoxLayout>(w_.drop_frame, {10, 10, 10, 10});
  w_.listbox = new FileList(QString::fromUtf8(dnd_available_ ? kDropHint : kBrowseHint),
                            platform_.windows ? '\\' : '/');
  w_.listbox->setObjectName("listbox");
  w_.listbox->setFont(window_font(10));
  w_.listbox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  w_.listbox->setFrameShape(QFrame::NoFrame);
  w_.listbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  w_.listbox->setUniformItemSizes(true);
  card_box->addWidget(w_.listbox);
  stack->addWidget(w_.drop_frame);
  stack->addSpacing(12);
}

// 2b: the queue buttons.
void ConverterApp::build_queue_buttons(QVBoxLayout* stack) {
  auto* row = new QWidget;
  row->setObjectName("button_row");
  auto* buttons = layout_on<QHBoxLayout>(row, {}, 12);
  const QFont button_font = window_font(9);
  w_.browse_files_btn = make_button("Examinar archivos…", "browse_files_btn", button_font);
  w_.browse_folder_btn = make_button("Examinar carpeta…", "browse_folder_btn", button_font);
  w_.remove_btn = make_button("Quitar seleccionados", "remove_btn", button_font);
  w_.clear_btn = make_button("Limpiar lista", "clear_btn", button_font);
  for (QPushButton* b : {w_.browse_files_btn, w_.browse_folder_btn, w_.remove_btn, w_.clear_btn}) {
    b->setProperty("role", "queue");
    buttons->addWidget(b);
  }
  buttons->addStretch();
  stack->addWidget(row);
  stack->addSpacing(10);
}

// 2c: the output card.
void ConverterApp::build_output_card(QVBoxLayout* stack) {
  auto* output_card = make_card("output_card");
  auto* output_row = layout_on<QHBoxLayout>(output_card);
  w_.output_label = make_label(kInitialOutputText, "output_label", window_font(9));
  output_row->addWidget(w_.output_label, 1);
  w_.output_btn = make_button("Elegir carpeta de salida…", "output_btn", window_font(9));
  auto* output_btn_box = layout_on<QVBoxLayout>(nullptr, {10, 8, 10, 8});
  output_btn_box->addWidget(w_.output_btn);
  output_row->addLayout(output_btn_box);
  stack->addWidget(output_card);
  stack->addSpacing(12);
}

// 2d to 2f: Convert, progress and status.
void ConverterApp::build_run_controls(QVBoxLayout* stack) {
  w_.convert_btn = make_button(kLoadingEngine, "convert_btn", window_font(11, true));
  w_.convert_btn->setEnabled(false);
  stack->addWidget(w_.convert_btn);
  stack->addSpacing(8);
  w_.progress = new QProgressBar;
  w_.progress->setObjectName("progress");
  w_.progress->setTextVisible(false);
  w_.progress->setRange(0, 1);
  w_.progress->setValue(0);
  w_.progress->setFixedHeight(kProgressHeight);
  stack->addWidget(w_.progress);
  stack->addSpacing(4);
  w_.status_label = make_label("Cargando motor de conversión…", "status_label", window_font(9));
  // Its text changes with every file of a run; a width of its own would make
  // each change lay out the whole window again.
  w_.status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  stack->addWidget(w_.status_label);
  stack->addSpacing(8);
}

// 2g, 2h: the log, at least seven lines of its font high whatever the font;
// it takes what the window grows by, so a long run's log can be read whole.
void ConverterApp::build_log(QVBoxLayout* stack) {
  stack->addWidget(make_label("REGISTRO", "log_title", window_font(9, true)));
  stack->addSpacing(4);
  w_.log_card = make_card("log_card");
  auto* log_box = layout_on<QVBoxLayout>(w_.log_card, {10, 8, 10, 8});
  w_.log_text = new LogView;
  w_.log_text->setObjectName("log_text");
  QFont log_font(qtext(kLogFont));
  log_font.setPointSizeF(9);
  log_font.setStyleHint(QFont::Monospace);
  w_.log_text->setFont(log_font);
  w_.log_text->setReadOnly(true);
  w_.log_text->setFrameShape(QFrame::NoFrame);
  w_.log_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  w_.log_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  w_.log_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  w_.log_text->document()->setDocumentMargin(kLogMargin);
  // The text view counts its last line as shown only with one pixel to
  // spare below it.
  w_.log_text->setMinimumHeight(kLogLines * QFontMetrics(log_font).lineSpacing() + 2 * kLogMargin + 1 +
                                2 * w_.log_text->frameWidth());
  w_.log_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  log_box->addWidget(w_.log_text);
  stack->addWidget(w_.log_card, 1);
}

void ConverterApp::connect_widgets() {
  connect(w_.browse_files_btn, &QPushButton::clicked, this,
          [this] { guarded("Examinar archivos", [this] { browse_files(); }); });
  connect(w_.browse_folder_btn, &QPushButton::clicked, this,
          [this] { guarded("Examinar carpeta", [this] { browse_folder(); }); });
  connect(w_.remove_btn, &QPushButton::clicked, this,
          [this] { guarded("Quitar seleccionados", [this] { remove_selected(); }); });
  connect(w_.clear_btn, &QPushButton::clicked, this,
          [this] { guarded("Limpiar lista", [this] { clear_list(); }); });
  connect(w_.output_btn, &QPushButton::clicked, this,
          [this] { guarded("Elegir carpeta de salida", [this] { choose_output_dir(); }); });
  connect(w_.convert_btn, &QPushButton::clicked, this, [this] {
    if (converting_) guarded("Detener", [this] { stop_conversion(); });
    else guarded("Convertir", [this] { start_conversion(); });
  });
  connect_keys();
  if (dnd_available_) {
    for (QWidget* target : {static_cast<QWidget*>(w_.listbox), w_.listbox->viewport(),
                            static_cast<QWidget*>(w_.drop_frame)}) {
      target->setAcceptDrops(true);
      target->installEventFilter(this);
    }
  }
}

// The keyboard: every button in the order it is seen, Enter pressing the
// focused one as Space does, Delete for the selected rows and Ctrl+O for
// the file chooser.
void ConverterApp::connect_keys() {
  w_.listbox->installEventFilter(this);  // the Delete key
  const std::vector<QWidget*> order = {w_.listbox,  w_.browse_files_btn, w_.browse_folder_btn, w_.remove_btn,
                                       w_.clear_btn, w_.output_btn,       w_.convert_btn};
  for (std::size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(order[i - 1], order[i]);
    order[i]->installEventFilter(this);  // Enter
  }
  auto* open = new QShortcut(QKeySequence::Open, root_);
  open->setContext(Qt::WindowShortcut);
  connect(open, &QShortcut::activated, this,
          [this] { guarded("Examinar archivos", [this] { browse_files(); }); });
  w_.browse_files_btn->setToolTip("Ctrl+O");
}

bool ConverterApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == root_) {
    if (event->type() == QEvent::Show && !list_height_kept_) {
      list_height_kept_ = true;
      static_cast<FileList*>(w_.listbox)->keep_height(w_.listbox->height());
    }
    return QObject::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (watched == w_.listbox && key->key() == Qt::Key_Delete) {
        guarded("Quitar seleccionados", [this] { remove_selected(); });
        return true;
      }
      // Outside a dialog the toolkit's buttons take only Space.
      auto* button = qobject_cast<QPushButton*>(watched);
      if (button != nullptr && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !key->isAutoRepeat()) {
        if (button->isEnabled()) button->click();
        return true;
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      if (!dnd_available_) break;
      // Accepted on entry and on every move, or the drop never comes.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->mimeData() && may_hold_paths(*drag->mimeData())) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      if (!dnd_available_) break;
      auto* drop = static_cast<QDropEvent*>(event);
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      if (const QMimeData* data = drop->mimeData())
        guarded("Soltar archivos", [this, data] { on_drop(*data); });
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// ---- The bridge ----

void ConverterApp::ui(std::function<void()> call) {
  bridge_->post(std::move(call));
}

void ConverterApp::log(std::string_view message) { reporter_->log(message); }

void ConverterApp::set_status(std::string_view text) { reporter_->set_status(text); }

void ConverterApp::set_progress(std::size_t value, std::size_t maximum) {
  reporter_->set_progress(value, maximum);
}

void ConverterApp::append_log(const std::string& message) {
  QTextCursor end(w_.log_text->document());
  end.movePosition(QTextCursor::End);
  end.insertText(qtext(message) + '\n');
  QScrollBar* bar = w_.log_text->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void ConverterApp::show_status(const std::string& text) { w_.status_label->setText(qtext(text)); }

void ConverterApp::show_progress(std::size_t value, std::size_t maximum) {
  auto to_int = [](std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); };
  w_.progress->setRange(0, std::max(1, to_int(maximum)));
  w_.progress->setValue(to_int(value));
}

// ---- The engine ----

bool ConverterApp::engine_ready() const { return session_->ready(); }

void ConverterApp::load_engine() {
  background_.start([session = session_, reporter = reporter_, loader = loader_] {
    // load() catches every failure of the loader and describes it on
    // standard error; what is left here is telling the window.
    guarded("cargando el motor", [&] { reporter->engine_loaded(session->load(*reporter, loader)); });
  });
}

void ConverterApp::on_engine_ready(const std::optional<std::string>& error) {
  engine::report_engine_loaded(*reporter_, error);
  if (!error) set_convert_idle();
}

// ---- The file queue and the output folder ----

void ConverterApp::add_paths(const std::vector<std::string>& paths) {
  const std::vector<std::string>& queue = session_->queue();
  const std::size_t before = queue.size();
  session_->add_paths(paths, engine::Session::Paths::kListSyntax, *reporter_);
  for (std::size_t i = before; i < queue.size(); ++i) {
    // The row may lose the middle of a long path; its tooltip never does.
    auto* row = new QListWidgetItem(qtext(queue[i]));
    row->setToolTip(row->text());
    // A file queued again during a run is marked when the run reaches it.
    w_.listbox->addItem(row);
  }
  show_queue_count();
}

void ConverterApp::on_drop(const QMimeData& data) { add_paths(dropped_paths(data)); }

void ConverterApp::browse_files() {
  std::vector<std::string> paths;
  for (const QString& file : dialogs_->choose_files(root_, "Selecciona archivos"))
    paths.push_back(utf8(file));
  add_paths(paths);
}

void ConverterApp::browse_folder() {
  if (const auto folder = dialogs_->choose_folder(root_, "Selecciona una carpeta"))
    add_paths({utf8(*folder)});
}

void ConverterApp::remove_selected() {
  std::vector<int> rows;
  for (const QModelIndex& index : w_.listbox->selectionModel()->selectedRows())
    rows.push_back(index.row());
  // From the highest row down, so the lower rows keep their indexes.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  for (const int row : rows) {
    session_->remove(static_cast<std::size_t>(row));
    delete w_.listbox->takeItem(row);
  }
  show_queue_count();
}

void ConverterApp::clear_list() {
  session_->clear();
  w_.listbox->clear();
  show_queue_count();
}

void ConverterApp::show_queue_count() {
  QString title = QString::fromUtf8(kFilesTitle);
  if (const std::size_t n = session_->queue().size(); n > 0) title += " (" + QString::number(n) + ")";
  w_.files_title->setText(title);
}

void ConverterApp::choose_output_dir() {
  const auto folder = dialogs_->choose_folder(root_, "Carpeta de salida");
  if (!folder) return;
  w_.output_label->setText("Salida: " + *folder);
  session_->set_output_folder(utf8(*folder), *reporter_);
}

// ---- The run ----

void ConverterApp::start_conversion() {
  if (session_->queue().empty()) {
    dialogs_->warning(root_, "Sin archivos", "Agrega al menos un archivo.");
    return;
  }
  if (!session_->ready()) {
    dialogs_->information(root_, "Un momento", "El motor de conversión todavía está cargando.");
    return;
  }
  // The button is disabled while a run goes on; the session refuses a
  // second run whoever asks for it, and the window says so.
  if (session_->running()) {
    dialogs_->information(root_, "Un momento", qtext(engine::kRunGoing));
    return;
  }
  if (!session_->check_open_files(*reporter_)) return;
  engine::Session::Run run = session_->start_run();
  clear_marks();
  outcomes_.clear();
  converting_ = true;
  w_.convert_btn->setText(kStopLabel);
  convert_all(std::move(run));
}

void ConverterApp::stop_conversion() {
  if (!converting_) return;
  session_->stop();
  // Until the run reports its end, which the file going on may still take
  // a moment to reach.
  w_.convert_btn->setEnabled(false);
  w_.convert_btn->setText(kStoppingLabel);
}

void ConverterApp::convert_all(engine::Session::Run run) {
  // The worker holds the session for as long as its run may use it, even
  // past the window; the run is moved into shared hands because a
  // thread's work is copied, and it converts once.
  background_.start([session = session_, reporter = reporter_,
                     run = std::make_shared<engine::Session::Run>(std::move(run))] {
    try {
      run->convert(*reporter);
    } catch (...) {
      // The run catches each file's failure; only something like running
      // out of memory gets here. The window must not stay stuck in a run.
      const auto failure = std::current_exception();
      reporter->diagnostic(engine::failure_description("la conversión", failure));
      reporter->log("❌ La conversión se interrumpió: " + engine::failure_message(failure));
      reporter->run_broken();
    }
  });
}

// ---- Marks, and the end of a run ----

namespace {

// The row's tooltip: its path, then what the log said of its file.
QString outcome_tooltip(const QString& path, const engine::FileOutcome& o, const std::string& name) {
  QStringList lines = {path};
  switch (o.kind) {
    case engine::FileOutcome::Kind::converted:
      for (const std::string& warning : o.warnings) lines << qtext(engine::warning_line(warning));
      lines << qtext(engine::saved_line(o.bytes, o.output));
      break;
    case engine::FileOutcome::Kind::blank:
      lines << qtext(engine::kNoTextLine);
      break;
    case engine::FileOutcome::Kind::failed:
      lines << qtext(engine::error_line(name, o.error));
      break;
  }
  return lines.join('\n');
}

RowMark mark_of(const engine::FileOutcome& o) {
  switch (o.kind) {
    case engine::FileOutcome::Kind::converted: return o.warnings.empty() ? RowMark::converted : RowMark::warned;
    case engine::FileOutcome::Kind::blank: return RowMark::warned;
    case engine::FileOutcome::Kind::failed: break;
  }
  return RowMark::failed;
}

std::string file_name(const std::string& path_text) {
  return text::escape_controls(io::path_text(engine::path_from_text(path_text).filename()));
}

}  // namespace

void ConverterApp::on_file_outcome(const engine::FileOutcome& outcome) {
  outcomes_.push_back(outcome);
  // A file cut short by a stop is left unmarked, as are those after it.
  if (outcome.stopped) return;
  const QString path = qtext(outcome.source);
  for (QListWidgetItem* row : w_.listbox->findItems(path, Qt::MatchExactly | Qt::MatchCaseSensitive)) {
    const RowMark mark = mark_of(outcome);
    row->setData(kRowMarkRole, static_cast<int>(mark));
    row->setData(Qt::AccessibleDescriptionRole, mark_glyph(mark));
    row->setToolTip(outcome_tooltip(path, outcome, file_name(outcome.source)));
  }
}

void ConverterApp::clear_marks() {
  for (int i = 0; i < w_.listbox->count(); ++i) {
    QListWidgetItem* row = w_.listbox->item(i);
    row->setData(kRowMarkRole, QVariant());
    row->setData(Qt::AccessibleDescriptionRole, QVariant());
    row->setToolTip(row->text());
  }
}

// The folder the user chose, or else the one of the first file written;
// nothing when neither exists.
std::string ConverterApp::folder_to_open() const {
  std::error_code ec;
  if (const std::string chosen = session_->output_folder(); !chosen.empty())
    if (std::filesystem::is_directory(engine::path_from_text(chosen), ec)) return chosen;
  for (const auto& o : outcomes_)
    if (o.kind == engine::FileOutcome::Kind::converted && !o.output.empty()) {
      const auto folder = engine::path_from_text(o.output).parent_path();
      if (std::filesystem::is_directory(folder, ec)) return io::path_text(folder);
    }
  return {};
}

void ConverterApp::on_conversion_done(const engine::RunCounts& counts) {
  set_convert_idle();
  std::string message = engine::completion_text(counts);
  std::vector<const engine::FileOutcome*> failed;
  for (const auto& o : outcomes_)
    if (o.kind == engine::FileOutcome::Kind::failed && !o.stopped) failed.push_back(&o);
  if (!failed.empty()) {
    // As the Office check lists its files: eight, then how many more.
    message += "\n\nNo se pudieron convertir:";
    for (std::size_t i = 0; i < failed.size() && i < kFailuresListed; ++i)
      message += "\n   • " + file_name(failed[i]->source) + ": " + text::escape_controls(failed[i]->error);
    if (failed.size() > kFailuresListed)
      message += "\n   • …y " + std::to_string(failed.size() - kFailuresListed) + " más";
  }
  const std::string folder = folder_to_open();
  const QString title = counts.left > 0 ? qtext(engine::kStoppedLine) : QString("Conversión finalizada");
  if (dialogs_->run_finished(root_, title, qtext(message), !folder.empty()))
    dialogs_->open_folder(qtext(folder));
}

void ConverterApp::on_run_broken() { set_convert_idle(); }

void ConverterApp::set_convert_idle() {
  converting_ = false;
  w_.convert_btn->setEnabled(true);
  w_.convert_btn->setText(kConvertLabel);
}

}  // namespace tolvane::app
