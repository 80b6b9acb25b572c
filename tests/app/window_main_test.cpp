// The window as a user meets it: start-up and the engine's report, the file
// queue and the output folder, the Convert button with its guards, the run
// as the log shows it, and closing the window in the middle of it.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <future>
#include <thread>

#include "../support/scratch_dir.hpp"
#include "engine/host_rules.hpp"
#include "harness.hpp"

namespace fs = std::filesystem;
using tolvane::testing::Gate;
using tolvane::testing::ScratchDir;
using tolvane::testing::wait_until;
using tolvane::testing::Window;
using tolvane::io::path_text;

namespace {

// A loader that waits until the test lets it finish.
struct HeldLoader {
  std::promise<void> release;
  // The loader below copies this future into a std::function, which accepts only copyable
  // callables, so it has to be a shared_future. It is initialised from `release` and must stay
  // declared after it.
  std::shared_future<void> released = release.get_future().share();
  std::function<tolvane::engine::Engine()> loader() {
    // The future is captured by value, so the waiting function does not refer back to this struct.
    // Each call blocks in the thread that loads the engine until the test sets `release`, then
    // returns the fake engine.
    return [f = released] {
      f.wait();
      return tolvane::testing::fake_engine();
    };
  }
};

// Sends a drag over `target`, then the drop; returns whether the drag was
// accepted on entry and on moving.
bool drag_and_drop(QWidget* target, const QMimeData& data) {
  // The point is in the target's own coordinates. sendEvent delivers each event directly and
  // returns once it is handled, so no real drag is needed and the effects can be checked straight
  // after the call.
  const QPoint at(5, 5);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &move);
  // The drop is sent even when the drag was refused, so the tests that expect a refusal also prove
  // that the drop itself adds nothing.
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  // Whether the drop was accepted is not part of the result; callers look at the queue and the log
  // for what it did.
  return enter.isAccepted() && move.isAccepted();
}

// The caller owns the returned data, as the events only point to it: wrap it in a unique_ptr that
// lives until drag_and_drop returns.
QMimeData* urls_of(const std::vector<fs::path>& paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p.string())));
  data->setUrls(urls);
  return data;
}

// Takes only labels and push buttons. A widget that is not a label is taken to be a button, and
// the result of that second cast is used without a check.
std::string text_of(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  return qobject_cast<QPushButton*>(w)->text().toStdString();
}

// ---- Start-up and the engine ----

TEST(StartUp, WindowIsBuiltAtOnceAndConvertWaitsForTheEngine) {
  // Holding the engine back keeps the window in its loading state for as long as the checks need,
  // whatever the speed of the machine.
  HeldLoader held;
  Window win(held.loader());
  const auto& w = win.w();
  EXPECT_EQ(win.app().root()->windowTitle().toStdString(), "Tolvane");
  EXPECT_EQ(win.app().root()->size(), QSize(660, 680));
  EXPECT_EQ(win.app().root()->minimumSize(), QSize(560, 600));
  EXPECT_EQ(text_of(w.convert_btn), "Cargando motor…");
  EXPECT_FALSE(w.convert_btn->isEnabled());
  EXPECT_EQ(text_of(w.status_label), "Cargando motor de conversión…");
  EXPECT_EQ(text_of(w.output_label), "  Salida: misma carpeta que cada archivo");
  // The bar starts at 0 of 1, not 0 of 0, which Qt would draw as a moving busy indicator.
  EXPECT_EQ(w.progress->maximum(), 1);
  EXPECT_EQ(w.progress->value(), 0);
  EXPECT_TRUE(win.log_lines().empty());

  // Clicking the disabled button does nothing; the queue already works.
  w.convert_btn->click();
  ScratchDir dir;
  const auto a = dir.write("a.txt", "hola");
  // The chooser's answer has to be scripted before the click, because the click opens the dialog
  // and uses it at once.
  win.dialogs.files.push_back({QString::fromStdString(a.string())});
  w.browse_files_btn->click();
  EXPECT_EQ(win.rows(), std::vector<std::string>{path_text(a)});
  // Had the click on the disabled button started anything, its empty-queue warning would be
  // counted here as a second dialog.
  EXPECT_EQ(win.dialogs.shown.size(), 1u);  // the file chooser alone

  held.release.set_value();
  ASSERT_TRUE(win.wait_ready());
  EXPECT_EQ(text_of(w.convert_btn), "CONVERTIR A MARKDOWN");
  // The status text is posted to the event loop, so it gets its own wait instead of being read as
  // soon as the engine is ready.
  ASSERT_TRUE(wait_until([&] { return text_of(w.status_label) == "Listo"; }));
  // The file was queued while the engine was still held, so its line comes before the engine's
  // report; in the tests that wait for the engine first, the report leads.
  EXPECT_EQ(win.log_lines(), (std::vector<std::string>{"Se agregaron 1 archivo(s) a la lista.",
                                                       "Motor de conversión listo."}));
  EXPECT_TRUE(win.app().engine_ready());
}

TEST(StartUp, AnEngineThatFailsToLoadLeavesConvertDisabledForGood) {
  // The return type is spelled out because a lambda that only throws would be deduced to return
  // void and would not fit the loader's signature.
  Window win([]() -> tolvane::engine::Engine { throw std::runtime_error("falta una biblioteca"); });
  const auto& w = win.w();
  ASSERT_TRUE(wait_until(
      [&] { return text_of(w.status_label) == "Error al cargar el motor de conversión"; }));
  EXPECT_EQ(win.log_lines(),
            std::vector<std::string>{"❌ No se pudo iniciar el motor: falta una biblioteca"});
  // One more turn of the event loop, so that a late post enabling the button would show up in the
  // next checks.
  QApplication::processEvents();
  EXPECT_FALSE(w.convert_btn->isEnabled());
  EXPECT_EQ(text_of(w.convert_btn), "Cargando motor…");
  EXPECT_FALSE(win.app().engine_ready());
}

TEST(StartUp, SubtitleAndDropTargetsFollowDragAndDrop) {
  {
    Window win(tolvane::testing::fake_engine, true);
    EXPECT_EQ(text_of(win.w().subtitle), "Arrastra archivos o carpetas, o usa los botones de abajo");
    // In a Qt scroll area the viewport receives the drag events, so its flag is checked and not
    // just the list's own.
    EXPECT_TRUE(win.w().listbox->viewport()->acceptDrops());
    EXPECT_TRUE(win.w().drop_frame->acceptDrops());
  }
  Window win(tolvane::testing::fake_engine, false);
  // The second argument turns dropping off. The window must then point to the button in its
  // subtitle and refuse drops on the list, its viewport and the card alike.
  EXPECT_EQ(text_of(win.w().subtitle), "Arrastrar y soltar no disponible — usa 'Examinar archivos'");
  EXPECT_FALSE(win.w().listbox->viewport()->acceptDrops());
  EXPECT_FALSE(win.w().listbox->acceptDrops());
  EXPECT_FALSE(win.w().drop_frame->acceptDrops());
  ScratchDir dir;
  std::unique_ptr<QMimeData> data(urls_of({dir.write("a.txt", "x")}));
  EXPECT_FALSE(drag_and_drop(win.w().listbox->viewport(), *data));
  drag_and_drop(win.w().drop_frame, *data);
  EXPECT_TRUE(win.rows().empty());
  // This test does not wait for the engine, so its report may or may not have arrived; both logs
  // are right as long as no line tells of added files.
  EXPECT_TRUE(win.log_lines().empty() || win.log_lines() == std::vector<std::string>{"Motor de conversión listo."});
}

// ---- The bridge ----

TEST(Bridge, ProgressNeverShowsAMaximumBelowOne) {
  Window win;
  // A total of 0 is raised to 1, since Qt shows a range of 0 to 0 as a busy indicator. The later
  // call with 2 of 5 goes through unchanged.
  win.app().set_progress(0, 0);
  ASSERT_TRUE(wait_until([&] { return win.w().progress->maximum() == 1; }));
  EXPECT_EQ(win.w().progress->value(), 0);
  win.app().set_progress(2, 5);
  ASSERT_TRUE(wait_until([&] { return win.w().progress->maximum() == 5; }));
  EXPECT_EQ(win.w().progress->value(), 2);
}

TEST(Bridge, StatusAndProgressArePostedEvenOnTheUiThread) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  // Start-up's own last status must have arrived first, or it could land after "uno" and overwrite
  // it.
  ASSERT_TRUE(wait_until([&] { return text_of(win.w().status_label) == "Listo"; }));
  win.app().set_status("uno");
  win.app().set_progress(3, 4);
  // No events have run since the two calls, so the widgets must still show their old values: the
  // calls only post, even from the thread that owns the widgets.
  EXPECT_NE(text_of(win.w().status_label), "uno");
  EXPECT_NE(win.w().progress->maximum(), 4);
  ASSERT_TRUE(wait_until([&] { return text_of(win.w().status_label) == "uno"; }));
  // There is no second wait: the progress posted right after the status has to be in place by the
  // time the status is seen.
  EXPECT_EQ(win.w().progress->maximum(), 4);
}

TEST(Bridge, LinesFromOtherThreadsKeepTheirOrderAndTheLogShowsTheNewest) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  // The comparison starts from what the log already holds, so the engine's own line is counted
  // without being spelled out.
  std::vector<std::string> expected = win.log_lines();
  std::thread worker([&] {
    for (int i = 0; i < 300; ++i) win.app().log("línea " + std::to_string(i));
    // The leading newline makes this one call two log lines, an empty one and "Listo.", which is
    // why two entries are added to `expected` below. The worker's 301 calls give 302 lines.
    win.app().log("\nListo.");
  });
  // The UI thread blocks here without running events, so log() has to return without waiting for
  // it; a call that waited for its line to be shown would never end.
  worker.join();
  for (int i = 0; i < 300; ++i) expected.push_back("línea " + std::to_string(i));
  expected.push_back("");
  expected.push_back("Listo.");
  ASSERT_TRUE(wait_until([&] { return win.log_lines().size() == expected.size(); }));
  EXPECT_EQ(win.log_lines(), expected);
  EXPECT_TRUE(win.w().log_text->toPlainText().endsWith("Listo.\n"));
  QScrollBar* bar = win.w().log_text->verticalScrollBar();
  // Checked first because with nothing to scroll both values would be 0 and the next check would
  // pass without proving that the log follows its newest line.
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(Bridge, ALongQueueLetsTheEventLoopRunBetweenItsCalls) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  // Far more work than one turn of the loop may take: a timer started
  // before the calls were posted fires while they are still running.
  constexpr int kCalls = 400;
  int done = 0;
  // -1 stands for a timer that never fired, so that it can be told apart from one that fired
  // before the first call, when `done` is still 0.
  int done_when_timer_fired = -1;
  QTimer::singleShot(0, [&] { done_when_timer_fired = done; });
  for (int i = 0; i < kCalls; ++i)
    win.app().ui([&] {
      QElapsedTimer busy;
      busy.start();
      // Spins for 0.2 ms, which makes the 400 calls at least 80 ms of work, all of it on the UI
      // thread.
      while (busy.nsecsElapsed() < 200000) {
      }
      ++done;
    });
  ASSERT_TRUE(wait_until([&] { return done == kCalls; }));
  EXPECT_GE(done_when_timer_fired, 0);
  // A value of kCalls would mean that the whole queue ran in one go and kept the timer, and with
  // it painting and input, waiting to the end.
  EXPECT_LT(done_when_timer_fired, kCalls);
}

TEST(Bridge, CallsPostedAfterTheWindowIsGoneDoNothing) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  std::atomic<int> ran{0};
  // The call is still waiting in the queue when the window closes, as no events run in between.
  // Processing events afterwards gives it the chance to run that it must not take.
  win.app().ui([&] { ++ran; });
  win.close();
  QApplication::processEvents();
  EXPECT_EQ(ran, 0);
}

TEST(Bridge, AFailingPostedCallDoesNotStopTheOthers) {
  Window win;
  std::vector<int> order;
  win.app().ui([&] { order.push_back(1); });
  // Qt does not support exceptions that escape from an event handler, so the bridge has to catch
  // this one itself. Two entries in `order` mean that the third call ran after the failure.
  win.app().ui([] { throw std::runtime_error("fallo en una llamada"); });
  win.app().ui([&] { order.push_back(3); });
  ASSERT_TRUE(wait_until([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

// ---- Look ----

TEST(Look, TheLogIsSevenLinesHighAndTakesWhatTheWindowGrowsBy) {
  Window win;
  QWidget* root = win.app().root();
  root->show();
  // The engine's report must be in the log before the test sets its own text, or it would arrive
  // later as an extra line and spoil the count.
  ASSERT_TRUE(win.wait_ready());
  QPlainTextEdit* log = win.w().log_text;
  // Seven lines fit without scrolling; the eighth does not.
  log->setPlainText("1\n2\n3\n4\n5\n6\n7");
  QApplication::processEvents();
  // A QPlainTextEdit scrolls by lines, not pixels: a maximum of 0 means that all seven are
  // visible, and 1 after the eighth means that exactly one line is out of view.
  EXPECT_EQ(log->verticalScrollBar()->maximum(), 0);
  log->setPlainText("1\n2\n3\n4\n5\n6\n7\n8");
  QApplication::processEvents();
  EXPECT_EQ(log->verticalScrollBar()->maximum(), 1);

  const int card = win.w().drop_frame->height();
  const int log_height = log->height();
  // Only the height changes, from 680 to 880. The card must keep its height and the log must take
  // all of the 200 extra pixels.
  root->resize(660, 880);
  QApplication::processEvents();
  EXPECT_EQ(win.w().drop_frame->height(), card);
  EXPECT_EQ(log->height(), log_height + 200);
}

TEST(Look, EverythingFitsAtTheMinimumSize) {
  Window win;
  QWidget* root = win.app().root();
  root->show();
  root->resize(root->minimumSize());
  QApplication::processEvents();
  const auto& w = win.w();
  for (QWidget* b : {static_cast<QWidget*>(w.browse_files_btn), static_cast<QWidget*>(w.browse_folder_btn),
                     static_cast<QWidget*>(w.remove_btn), static_cast<QWidget*>(w.clear_btn),
                     static_cast<QWidget*>(w.output_btn)}) {
    // A button narrower than its size hint would cut its text.
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
    // Maps the button's right edge to window coordinates. At the minimum width of 560 it may reach
    // 544 at most, which leaves a margin of 16 pixels.
    EXPECT_LE(b->mapTo(root, QPoint(b->width(), 0)).x(), root->width() - 16);
  }
  // The file card keeps room for a few rows, and the log its seven lines.
  EXPECT_GE(w.listbox->height(), 4 * w.listbox->fontMetrics().height());
  // The same check for the lower edge: at the minimum height of 600 the log's card must end at 586
  // or above.
  EXPECT_LE(w.log_card->mapTo(root, QPoint(0, w.log_card->height())).y(), root->height() - 14);
}

TEST(Look, FontsStandInForSegoeUiAndConsolas) {
  Window win;
  // QFontInfo tells the family really in use, while QFont only repeats the one asked for. The test
  // therefore passes both where the Windows fonts are installed and where one of the listed
  // substitutes steps in.
  const QString text_family = QFontInfo(win.w().listbox->font()).family();
  const QString log_family = QFontInfo(win.w().log_text->font()).family();
  if (text_family != "Segoe UI") {
    EXPECT_TRUE(QStringList({"Open Sans", "Noto Sans", "Liberation Sans", "DejaVu Sans"}).contains(text_family))
        << text_family.toStdString();
  }
  if (log_family != "Consolas") {
    EXPECT_TRUE(QStringList({"Liberation Mono", "DejaVu Sans Mono", "Noto Sans Mono"}).contains(log_family))
        << log_family.toStdString();
  }
}

// ---- The queue ----

class Queue : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test's body from running, so the tests below can count on a
  // ready engine.
  void SetUp() override { ASSERT_TRUE(win.wait_ready()); }
  // Relies on SetUp having waited for the engine before anything is queued, which makes its report
  // the first line of the log.
  std::vector<std::string> lines_after_ready() const {
    auto lines = win.log_lines();
    lines.erase(lines.begin());  // "Motor de conversión listo."
    return lines;
  }
  // Members are destroyed in reverse order, so declaring the folder first keeps it on disk until
  // the window is gone.
  ScratchDir dir;
  Window win;
};

TEST_F(Queue, DroppedFilesAndFoldersAreQueuedOnTheListAndItsCard) {
  dir.write("carpeta/b.docx", "b");
  dir.write("carpeta/A.pdf", "a");
  dir.write("carpeta/notes.md", "n");
  dir.write("carpeta/sub/c.txt", "c");
  dir.write("carpeta/Sub2/d.txt", "d");
  const auto loose_file = dir.write("notas.md", "m");
  std::unique_ptr<QMimeData> folder(urls_of({dir / "carpeta"}));
  EXPECT_TRUE(drag_and_drop(win.w().listbox->viewport(), *folder));
  std::unique_ptr<QMimeData> file(urls_of({loose_file}));
  EXPECT_TRUE(drag_and_drop(win.w().drop_frame, *file));
  const std::string d = path_text(dir / "carpeta");
  // The folder's files come out sorted by their whole path with capitals before small letters, so
  // "Sub2/d.txt" goes before "b.docx". Its .md file is left out, while the .md dropped by itself
  // is queued.
  EXPECT_EQ(win.rows(), (std::vector<std::string>{d + "/A.pdf", d + "/Sub2/d.txt", d + "/b.docx",
                                                  d + "/sub/c.txt", path_text(loose_file)}));
  EXPECT_EQ(win.rows(), win.app().files_to_convert());
  EXPECT_EQ(lines_after_ready(), (std::vector<std::string>{"Se agregaron 4 archivo(s) a la lista.",
                                                          "   (se omitió 1 archivo de formato no admitido: .md)",
                                                          "Se agregaron 1 archivo(s) a la lista."}));
  // The same drop again adds nothing and logs nothing.
  drag_and_drop(win.w().listbox->viewport(), *folder);
  // Paths already in the queue are skipped, so the five rows and three log lines stay as they
  // were.
  EXPECT_EQ(win.rows().size(), 5u);
  EXPECT_EQ(lines_after_ready().size(), 3u);
}

TEST_F(Queue, DroppedTextIsSplitIntoPathsWithBraces) {
  const auto spaced = dir.write("con espacio/informe final.txt", "x");
  const auto plain = dir.write("ñandú_日本.txt", "y");
  const auto braced = dir.write("a}", "z");
  QMimeData data;
  // Braces keep the first path whole despite its spaces; two blanks and a newline separate the
  // entries. The last name itself ends in a brace and is wrapped in two pairs, to try the
  // splitting at its edge.
  data.setText(QString::fromStdString("{" + path_text(spaced) + "}  " + path_text(plain) + "\n{{" +
                                      path_text(braced) + "}}"));
  EXPECT_TRUE(drag_and_drop(win.w().listbox->viewport(), data));
  // The last one loses its closing brace and then names nothing.
  EXPECT_EQ(win.rows(), (std::vector<std::string>{path_text(spaced), path_text(plain)}));
}

TEST_F(Queue, DropsThatNameNoFileAddNothingAndSayNothing) {
  QMimeData words;
  words.setText("hola mundo, esto no es una lista de rutas {");
  drag_and_drop(win.w().listbox->viewport(), words);
  QMimeData remote;
  // URLs that are not local files name nothing that could be queued, even with extensions the list
  // would admit.
  remote.setUrls({QUrl("https://example.com/a.pdf"), QUrl("ftp://example.com/b.docx")});
  drag_and_drop(win.w().listbox->viewport(), remote);
  QMimeData nothing;
  nothing.setData("application/x-desconocido", "abc");
  // Data with neither URLs nor text is refused already while dragging; for the two before it only
  // the empty queue and the silent log are checked.
  EXPECT_FALSE(drag_and_drop(win.w().listbox->viewport(), nothing));
  EXPECT_TRUE(win.rows().empty());
  EXPECT_TRUE(lines_after_ready().empty());
}

TEST_F(Queue, AFolderThatCannotBeListedIsSkipped) {
  const auto locked = dir / "cerrada";
  dir.write("cerrada/a.txt", "a");
  dir.write("abierta/b.txt", "b");
  fs::permissions(locked, fs::perms::none);
  std::unique_ptr<QMimeData> data(urls_of({locked, dir / "abierta"}));
  drag_and_drop(win.w().listbox->viewport(), *data);
  // The permissions come back before the first check, so that a failing test does not leave behind
  // a folder that cannot be cleaned up.
  fs::permissions(locked, fs::perms::owner_all);
  // As root the closed folder can still be listed; an ordinary user gets
  // only the open one. Either way nothing fails and the open one is queued.
  ASSERT_FALSE(win.rows().empty());
  // Folders are queued in the order of the drop and the open one was dropped last, so its file is
  // the last row whether or not the locked one could be read.
  EXPECT_EQ(win.rows().back(), path_text(dir / "abierta/b.txt"));
}

TEST_F(Queue, ChoosersAddWhatTheyReturnAndCancellingAddsNothing) {
  const auto a = dir.write("a.pdf", "a");
  const auto md = dir.write("notas.md", "n");
  dir.write("carpeta/x.txt", "x");
  win.dialogs.files.push_back({QString::fromStdString(a.string()), QString::fromStdString(md.string())});
  win.w().browse_files_btn->click();
  // Each opening of a chooser uses up one scripted answer; with none left it acts as cancelled.
  win.w().browse_files_btn->click();  // cancelled
  win.dialogs.folders.push_back(QString::fromStdString((dir / "carpeta").string()));
  win.w().browse_folder_btn->click();
  win.w().browse_folder_btn->click();  // cancelled
  EXPECT_EQ(win.rows(), (std::vector<std::string>{path_text(a), path_text(md),
                                                  path_text(dir / "carpeta/x.txt")}));
  ASSERT_GE(win.dialogs.shown.size(), 4u);
  EXPECT_EQ(win.dialogs.shown[0].title, "Selecciona archivos");
  // Cancelled choosers are recorded too: entries 0 and 1 are the file chooser's, 2 and 3 the
  // folder chooser's.
  EXPECT_EQ(win.dialogs.shown[2].title, "Selecciona una carpeta");
  EXPECT_EQ(lines_after_ready(), (std::vector<std::string>{"Se agregaron 2 archivo(s) a la lista.",
                                                          "Se agregaron 1 archivo(s) a la lista."}));
}

TEST_F(Queue, RemovingRowsOneThreeAndFourKeepsTheOthersInOrder) {
  std::vector<std::string> paths;
  for (const char* name : {"0.txt", "1.txt", "2.txt", "3.txt", "4.txt", "5.txt"})
    paths.push_back(path_text(dir.write(name, name)));
  win.app().add_paths(paths);
  // Removing a row moves up those after it: once row 1 is gone, the old row 3 is row 2. Deleting
  // by the old numbers from the top would take the wrong files, so the gaps in this selection
  // matter.
  for (int row : {1, 3, 4}) win.w().listbox->item(row)->setSelected(true);
  win.w().remove_btn->click();
  const std::vector<std::string> kept = {paths[0], paths[2], paths[5]};
  EXPECT_EQ(win.rows(), kept);
  EXPECT_EQ(win.app().files_to_convert(), kept);

  // The Delete key does the same on the list.
  win.w().listbox->item(2)->setSelected(true);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(win.w().listbox, &del);
  EXPECT_EQ(win.rows(), (std::vector<std::string>{paths[0], paths[2]}));
  EXPECT_EQ(win.app().files_to_convert(), win.rows());
  EXPECT_EQ(lines_after_ready().size(), 1u);  // only the count of added files

  win.w().clear_btn->click();
  EXPECT_TRUE(win.rows().empty());
  EXPECT_TRUE(win.app().files_to_convert().empty());
}

TEST_F(Queue, AnOutputFolderEndingInMdIsUsedWithAWarning) {
  // The folder is never created and its ending is in capitals: the warning goes by the name alone
  // and ignores case.
  const std::string notas = path_text(dir / "Notas.MD");
  win.dialogs.folders.push_back(QString::fromStdString(notas));
  win.w().output_btn->click();
  EXPECT_EQ(win.app().output_dir(), notas);
  EXPECT_EQ(text_of(win.w().output_label), "Salida: " + notas);
  EXPECT_EQ(lines_after_ready(),
            std::vector<std::string>{"⚠ La carpeta de salida se llama «Notas.MD»: es una carpeta, "
                                     "pero termina en .md y se confundirá con un documento. Mejor "
                                     "quítale la extensión."});
  ASSERT_FALSE(win.dialogs.shown.empty());
  EXPECT_EQ(win.dialogs.shown.back().title, "Carpeta de salida");
  // Cancelling keeps the folder and its label.
  win.w().output_btn->click();
  EXPECT_EQ(win.app().output_dir(), notas);
  EXPECT_EQ(text_of(win.w().output_label), "Salida: " + notas);
  EXPECT_EQ(lines_after_ready().size(), 1u);
}

// ---- The run ----

TEST(Guards, AnEmptyQueueOnlyShowsItsWarning) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  win.w().convert_btn->click();
  ASSERT_EQ(win.dialogs.shown.size(), 1u);
  EXPECT_EQ(win.dialogs.shown[0].kind, "warning");
  EXPECT_EQ(win.dialogs.shown[0].title, "Sin archivos");
  EXPECT_EQ(win.dialogs.shown[0].text, "Agrega al menos un archivo.");
  EXPECT_TRUE(win.w().convert_btn->isEnabled());
}

TEST(Guards, AnEngineStillLoadingAsksForAMoment) {
  HeldLoader held;
  Window win(held.loader());
  ScratchDir dir;
  // The queue gets a file so that the box shown cannot be the empty-queue warning.
  win.app().add_paths({path_text(dir.write("a.txt", "a"))});
  // Called directly because the button is still disabled and would swallow a click.
  win.app().start_conversion();
  ASSERT_EQ(win.dialogs.shown.size(), 1u);
  EXPECT_EQ(win.dialogs.shown[0].kind, "information");
  EXPECT_EQ(win.dialogs.shown[0].title, "Un momento");
  EXPECT_EQ(win.dialogs.shown[0].text, "El motor de conversión todavía está cargando.");
  // Wakes the loader, which is still blocked on the future, so that the background work can end.
  held.release.set_value();
}

TEST(Guards, NineOpenFilesAreListedOnceAndNoMeansNoRun) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  ScratchDir dir;
  std::vector<std::string> paths;
  // The files are created and queued from i down to a, so the alphabetical order in the question
  // and the log has to come from the window and not from the queue.
  for (char c = 'i'; c >= 'a'; --c) {
    const std::string name = std::string(1, c) + "_informe.docx";
    paths.push_back(path_text(dir.write(name, "x")));
    dir.write("~$" + name, "");
  }
  win.app().add_paths(paths);
  std::vector<std::string> log_at_question;
  // Takes the log at the moment the question appears, which proves that the warnings were written
  // before the user was asked.
  win.dialogs.on_show = [&] { log_at_question = win.log_lines(); };
  win.w().convert_btn->click();
  ASSERT_EQ(win.dialogs.shown.size(), 1u);
  const auto& q = win.dialogs.shown[0];
  EXPECT_EQ(q.kind, "question");
  EXPECT_EQ(q.title, "Hay archivos abiertos en Office");
  EXPECT_EQ(q.text,
            "Estos archivos están abiertos ahora mismo en Word o Excel:\n\n"
            "   • a_informe.docx\n   • b_informe.docx\n   • c_informe.docx\n   • d_informe.docx\n"
            "   • e_informe.docx\n   • f_informe.docx\n   • g_informe.docx\n   • h_informe.docx\n"
            "   • …y 1 más\n\n"
            "Lo que se convierta será la última versión guardada en disco, que puede no incluir "
            "los cambios que tienes en pantalla.\n\nCiérralos para exportar la versión más "
            "reciente.\n\n¿Continuar de todos modos?");
  // The engine's report, the count of added files and nine warnings make 11 lines, the warnings at
  // 2 to 10. The log names all nine, while the question names eight and sums up the rest as "…y 1
  // más".
  ASSERT_EQ(log_at_question.size(), 11u);
  EXPECT_EQ(log_at_question[2], "⚠ a_informe.docx está abierto en Office.");
  EXPECT_EQ(log_at_question[10], "⚠ i_informe.docx está abierto en Office.");
  EXPECT_EQ(win.app().bloqueados().size(), 9u);

  // No: nothing starts and the button stays as it was; a second press asks again.
  QApplication::processEvents();
  EXPECT_TRUE(win.w().convert_btn->isEnabled());
  EXPECT_EQ(text_of(win.w().convert_btn), "CONVERTIR A MARKDOWN");
  // The button's look alone would not show a run started behind it, so the background work is
  // checked to be idle as well.
  EXPECT_TRUE(win.background().idle());
  win.w().convert_btn->click();
  EXPECT_EQ(win.count("question"), 2u);
}

TEST(Run, YesToOpenFilesConvertsThemWithTheOfficeWarning) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  ScratchDir dir;
  const auto doc = dir.write("Documento.docx", "texto del documento");
  // For longer names Office puts "~$" in place of the first two letters, so "Documento" becomes
  // "~$cumento". The test above has the mark in front of the whole name; both forms have to be
  // recognised.
  dir.write("~$cumento.docx", "");
  win.app().add_paths({path_text(doc)});
  win.dialogs.answers.push_back(true);
  ASSERT_TRUE(win.run());
  EXPECT_EQ(tolvane::io::read_file(dir / "Documento.md"),
            "<!-- ADVERTENCIA: Documento.docx estaba abierto en Office al convertirlo: esta copia "
            "puede no incluir los últimos cambios -->\n\ntexto del documento\n");
}

TEST(Run, AWholeRunLogsEachStepInOrderAndEndsWithTheCompletionBox) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  ScratchDir dir;
  // The text is 12 bytes (5 for the heading, 2 newlines, 5 for the word) and the saved file ends
  // in a newline, hence the 13 bytes in the log.
  const auto a = dir.write("a.txt", "# Uno\n\ntexto");
  // This content makes the fake engine fail with "no se pudo leer". The two files after it show
  // that one failure does not stop the run.
  const auto b = dir.write("b.txt", "FALLA");
  const auto c = dir.write("c.txt", "  \n ");
  // 1230 letters and the final newline give 1,231 bytes, enough to show the thousands separator.
  const auto d = dir.write("d.txt", std::string(1230, 'x'));
  win.app().add_paths({path_text(a), path_text(b), path_text(c), path_text(d)});
  ASSERT_TRUE(win.run());
  ASSERT_TRUE(wait_until([&] { return win.w().convert_btn->isEnabled(); }));

  const std::vector<std::string> expected = {
      "Motor de conversión listo.",
      "Se agregaron 4 archivo(s) a la lista.",
      "[1/4] Procesando: a.txt",
      "   ✅ Guardado (13 bytes) en: " + path_text(dir / "a.md"),
      "[2/4] Procesando: b.txt",
      "   ❌ Error con b.txt: no se pudo leer",
      "[3/4] Procesando: c.txt",
      "   ⚠ Sin texto extraíble (¿escaneado o imagen sin OCR?). No se genera archivo.",
      "[4/4] Procesando: d.txt",
      "   ✅ Guardado (1,231 bytes) en: " + path_text(dir / "d.md"),
      "",
      "Listo. Convertidos: 2  |  Sin texto: 1  |  Con error: 1",
  };
  EXPECT_EQ(win.log_lines(), expected);
  const auto& done = win.dialogs.shown.back();
  EXPECT_EQ(done.title, "Conversión finalizada");
  EXPECT_EQ(done.text,
            "Archivos convertidos correctamente: 2\nSin texto extraíble: 1\nCon errores: 1\n\n"
            "No se pudieron convertir:\n   • b.txt: no se pudo leer");
  EXPECT_EQ(text_of(win.w().convert_btn), "CONVERTIR A MARKDOWN");
  EXPECT_EQ(text_of(win.w().status_label), "Terminado — Convertidos: 2  |  Sin texto: 1  |  Con error: 1");
  EXPECT_EQ(win.w().progress->maximum(), 4);
  // The bar counts files dealt with, so the failed one and the blank one move it forward too.
  EXPECT_EQ(win.w().progress->value(), 4);
  EXPECT_FALSE(fs::exists(dir / "c.md"));

  // A second run without blank files: a box of two lines.
  win.app().clear_list();
  win.app().add_paths({path_text(a)});
  ASSERT_TRUE(win.run());
  // The line about files without text is left out when there are none, while the one about errors
  // stays even at 0.
  EXPECT_EQ(win.dialogs.shown.back().text, "Archivos convertidos correctamente: 1\nCon errores: 0");
}

TEST(Run, TheButtonWaitsDuringTheRunAndClearingDoesNotShortenIt) {
  Gate gate;
  Window win(gate.loader());
  ASSERT_TRUE(win.wait_ready());
  ScratchDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    win.app().add_paths({path_text(dir.write(name, name))});
  win.w().convert_btn->click();
  EXPECT_TRUE(win.w().convert_btn->isEnabled());
  // The button stays enabled during the run but changes its text.
  EXPECT_EQ(text_of(win.w().convert_btn), "Detener");
  // The gate holds the engine inside the first file, so everything up to gate.allow happens for
  // certain in the middle of the run.
  ASSERT_TRUE(gate.wait_reached(1));
  ASSERT_TRUE(wait_until([&] { return text_of(win.w().status_label) == "[1/3] a.txt"; }));

  win.w().clear_btn->click();
  const auto later = dir.write("later.txt", "x");
  win.app().add_paths({path_text(later)});
  gate.allow(3);
  ASSERT_TRUE(wait_until([&] { return win.count("information") == 1; }));
  const auto lines = win.log_lines();
  // The total is still 3 after the list was cleared and another file added: the run keeps the
  // files it started with.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[3/3] Procesando: c.txt"), lines.end());
  EXPECT_TRUE(fs::exists(dir / "c.md"));
  EXPECT_FALSE(fs::exists(dir / "later.md"));
  EXPECT_EQ(win.dialogs.shown.back().text, "Archivos convertidos correctamente: 3\nCon errores: 0");
  // Clearing did empty the visible queue; the file added afterwards waits there for the next run
  // and is not converted by this one.
  EXPECT_EQ(win.rows(), std::vector<std::string>{path_text(later)});
}

// The disabled button is not what stops a second run: asked for anyway, it
// is refused with a word, nothing is asked about open files, and the run
// going on ends as it would have; the next one is taken.
TEST(Run, ASecondRunAskedForDuringARunIsRefused) {
  Gate gate;
  Window win(gate.loader());
  ASSERT_TRUE(win.wait_ready());
  ScratchDir dir;
  const std::string report = path_text(dir.write("informe.docx", "x"));
  win.app().add_paths({path_text(dir.write("a.txt", "a"))});
  win.w().convert_btn->click();
  ASSERT_TRUE(gate.wait_reached(1));
  // The document gets its open mark only now, so a refusal that came after the check for open
  // files would show a question as well.
  dir.write("~$informe.docx", "");
  win.app().add_paths({report});
  win.app().start_conversion();
  ASSERT_EQ(win.dialogs.shown.size(), 1u);
  EXPECT_EQ(win.dialogs.shown[0].kind, "information");
  EXPECT_EQ(win.dialogs.shown[0].title, "Un momento");
  EXPECT_EQ(win.dialogs.shown[0].text, "Ya hay una conversión en curso.");
  EXPECT_EQ(text_of(win.w().convert_btn), "Detener");
  gate.allow(3);
  // Two information boxes are expected: the refusal and the completion of the first run.
  ASSERT_TRUE(wait_until([&] { return win.count("information") == 2; }));
  EXPECT_EQ(win.dialogs.shown.back().text, "Archivos convertidos correctamente: 1\nCon errores: 0");
  EXPECT_TRUE(win.w().convert_btn->isEnabled());
  EXPECT_FALSE(fs::exists(dir / "informe.md"));

  // The question about the open document is asked now, which shows that the new run got past the
  // refusal. The answer no keeps it from converting anything.
  win.dialogs.answers.push_back(false);
  win.w().convert_btn->click();
  EXPECT_EQ(win.count("question"), 1u);
}

TEST(Run, AnOutputFolderChosenDuringTheRunTakesTheNextFiles) {
  Gate gate;
  Window win(gate.loader());
  ASSERT_TRUE(win.wait_ready());
  ScratchDir dir;
  win.app().add_paths({path_text(dir.write("a.txt", "a")), path_text(dir.write("b.txt", "b"))});
  win.w().convert_btn->click();
  ASSERT_TRUE(gate.wait_reached(1));
  // The folder changes while the first file is held in the engine. That file is still saved next
  // to its source, and only the second goes to the new folder, which does not exist until the run
  // needs it.
  win.dialogs.folders.push_back(QString::fromStdString(path_text(dir / "salida")));
  win.w().output_btn->click();
  gate.allow(2);
  ASSERT_TRUE(wait_until([&] { return win.count("information") == 1; }));
  EXPECT_TRUE(fs::exists(dir / "a.md"));
  EXPECT_TRUE(fs::exists(dir / "salida/b.md"));
}

TEST(Run, ClosingTheWindowDuringARunEndsItQuietly) {
  Gate gate;
  // Held by pointer so that the test decides when the window is destroyed: after the worker has
  // ended, and before the scratch folder goes.
  auto win = std::make_unique<Window>(gate.loader());
  ASSERT_TRUE(win->wait_ready());
  ScratchDir dir;
  win->app().add_paths({path_text(dir.write("a.txt", "a")), path_text(dir.write("b.txt", "b"))});
  win->w().convert_btn->click();
  ASSERT_TRUE(gate.wait_reached(1));
  // Taken before closing, so that the worker can still be waited for without going through the
  // closed window.
  const auto background = win->background();
  win->close();
  gate.allow(2);
  ASSERT_TRUE(background.wait_idle(std::chrono::seconds(20)));
  // Delivers whatever the worker posted after the window closed; without this turn the next check
  // would pass merely because nothing had been handled yet.
  QApplication::processEvents();
  // The worker's last posts, the completion box among them, went nowhere.
  EXPECT_EQ(win->count("information"), 0u);
  win.reset();
}

}  // namespace
