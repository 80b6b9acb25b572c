// The window after a run: each row's outcome, the end box naming the failed
// files and offering their folder, stopping a run, and the keyboard.
#include <QKeyEvent>
#include <QImage>
#include <QShortcut>

#include <atomic>
#include <cmath>
#include <thread>

#include "../support/scratch_dir.hpp"
#include "app/estilo.hpp"
#include "app/views.hpp"
#include "general/services/stop.hpp"
#include "harness.hpp"

namespace fs = std::filesystem;
using tolvane::app::RowMark;
using tolvane::testing::Gate;
using tolvane::testing::ScratchDir;
using tolvane::testing::wait_until;
using tolvane::testing::Window;
using tolvane::io::path_text;

namespace {

// The row must exist: for one out of range item() returns null, and that is dereferenced here.
RowMark mark_of(const Window& win, int row) {
  return static_cast<RowMark>(win.w().listbox->item(row)->data(tolvane::app::kRowMarkRole).toInt());
}

std::string tooltip_of(const Window& win, int row) { return win.w().listbox->item(row)->toolTip().toStdString(); }

// Four files go through one run and end in different ways: the fake engine returns a file's bytes
// as its Markdown and throws where they contain "FALLA". A second run then checks that the marks
// start afresh.
TEST(RowMarks, EachRowShowsHowItsFileEndedAndANewRunClearsThem) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  ScratchDir dir;
  const std::string good = path_text(dir.write("bueno.txt", "texto"));
  const std::string blank = path_text(dir.write("blanco.txt", "  \n"));
  const std::string bad = path_text(dir.write("malo.txt", "FALLA"));
  const std::string open = path_text(dir.write("abierto.txt", "otro"));
  dir.write("~$abierto.txt", "");
  win.dialogs.answers.push_back(true);  // convert the open one all the same
  win.app().add_paths({good, blank, bad, open});
  ASSERT_TRUE(win.run());

  struct Case {
    int row;
    RowMark mark;
    std::string tooltip;
  };
  // Each tooltip is the row's path followed by the messages about its file. The 6 bytes of
  // bueno.md are the five of "texto" and a final line break.
  const Case cases[] = {
      {0, RowMark::converted, good + "\n✅ Guardado (6 bytes) en: " + path_text(dir / "bueno.md")},
      {1, RowMark::warned, blank + "\n⚠ Sin texto extraíble (¿escaneado o imagen sin OCR?). No se genera archivo."},
      {2, RowMark::failed, bad + "\n❌ Error con malo.txt: no se pudo leer"},
      {3, RowMark::warned,
       open + "\n⚠ abierto.txt estaba abierto en Office al convertirlo: esta copia puede no incluir los últimos "
              "cambios\n✅ Guardado (" +
           std::to_string(fs::file_size(dir / "abierto.md")) + " bytes) en: " + path_text(dir / "abierto.md")},
  };
  // Row 3 was converted and yet is marked as warned: the warning outranks the success, while its
  // tooltip keeps both messages.
  for (const Case& c : cases) {
    EXPECT_EQ(mark_of(win, c.row), c.mark) << c.row;
    EXPECT_EQ(tooltip_of(win, c.row), c.tooltip) << c.row;
  }
  // The rows still show their paths alone.
  EXPECT_EQ(win.rows(), (std::vector<std::string>{good, blank, bad, open}));

  // The next run starts unmarked; its rows are marked as their files end.
  fs::remove(dir / "~$abierto.txt");
  // Rows 1 to 3 go, so bueno.txt stays at row 0 with the mark of the first run, and nuevo.txt will
  // be row 1.
  win.w().listbox->item(1)->setSelected(true);
  win.w().listbox->item(2)->setSelected(true);
  win.w().listbox->item(3)->setSelected(true);
  win.app().remove_selected();
  const std::string later = path_text(dir.write("nuevo.txt", "más"));
  win.app().add_paths({later});
  bool unmarked_at_start = false;
  win.w().convert_btn->click();
  // Read straight after click(), before this test runs the event loop again, so no result posted
  // by a worker can have marked the row yet. Row 0 is the one to look at, since it had a mark to
  // lose.
  unmarked_at_start = mark_of(win, 0) == RowMark::none && tooltip_of(win, 0) == good;
  // The first run left one information box, so the second one means that this run has ended too.
  ASSERT_TRUE(wait_until([&] { return win.count("information") == 2; }));
  EXPECT_TRUE(unmarked_at_start);
  EXPECT_EQ(mark_of(win, 0), RowMark::converted);
  EXPECT_EQ(mark_of(win, 1), RowMark::converted);
}

// Eight names are listed and the others only counted: with ten failures, f0 to f7 appear and 10 -
// 8 = 2 are left for the last line.
TEST(EndBox, TenFailuresAreNamedEightAtATimeWithTheirReasons) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  ScratchDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) files.push_back(path_text(dir.write("f" + std::to_string(i) + ".txt", "FALLA")));
  win.app().add_paths(files);
  ASSERT_TRUE(win.run());
  const auto& box = win.dialogs.shown.back();
  EXPECT_EQ(box.title, "Conversión finalizada");
  EXPECT_EQ(box.text,
            "Archivos convertidos correctamente: 0\nCon errores: 10\n\nNo se pudieron convertir:\n"
            "   • f0.txt: no se pudo leer\n   • f1.txt: no se pudo leer\n   • f2.txt: no se pudo leer\n"
            "   • f3.txt: no se pudo leer\n   • f4.txt: no se pudo leer\n   • f5.txt: no se pudo leer\n"
            "   • f6.txt: no se pudo leer\n   • f7.txt: no se pudo leer\n   • …y 2 más");
  // Nothing was written and no folder was chosen: there is nothing to open.
  EXPECT_FALSE(win.dialogs.open_offered);
}

// The folder offered at the end depends on whether an output folder was chosen, and it is opened
// only if the button is pressed. Each case has a window of its own, but they share the scratch
// directory.
TEST(EndBox, TheOutputFolderIsOfferedAndOpened) {
  ScratchDir dir;
  const std::string out = path_text(dir / "salida");
  struct Case {
    const char* name;
    bool choose;  // an output folder
    bool press;   // "Abrir carpeta de salida"
    std::string opened;
  };
  const Case cases[] = {
      {"beside the sources: the first written file's folder", false, true, path_text(dir / "sub")},
      {"the chosen folder", true, true, out},
      {"offered but not pressed", true, false, ""},
  };
  for (const Case& c : cases) {
    Window win;
    ASSERT_TRUE(win.wait_ready());
    if (c.choose) {
      // Queued before the call, because the scripted chooser answers at once and counts as
      // cancelled when its queue is empty.
      win.dialogs.folders.push_back(QString::fromStdString(out));
      win.app().choose_output_dir();
    }
    // malo.txt comes first and fails, so the first file written is sub/a.md. That is why the first
    // case expects "sub" and not the folder of the first row.
    win.app().add_paths({path_text(dir.write("malo.txt", "FALLA")), path_text(dir.write("sub/a.txt", "a")),
                         path_text(dir.write("b.txt", "b"))});
    win.dialogs.open_folder_answer = c.press;
    ASSERT_TRUE(win.run()) << c.name;
    EXPECT_TRUE(win.dialogs.open_offered) << c.name;
    // An empty `opened` stands for no call to open_folder at all, not for a call with an empty
    // path.
    EXPECT_EQ(win.dialogs.opened, c.opened.empty() ? std::vector<std::string>{} : std::vector{c.opened})
        << c.name;
  }
}

// The gate holds the converter inside b.txt while the stop is requested, so the request is sure to
// arrive in the middle of a file and not between two.
TEST(Stop, DetenerFinishesTheFileGoingOnAndStartsNoOther) {
  Gate gate;
  Window win(gate.loader());
  ASSERT_TRUE(win.wait_ready());
  ScratchDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
    win.app().add_paths({path_text(dir.write(name, std::string(name) + " texto"))});
  win.w().convert_btn->click();
  // The converter goes on while allowed >= reached: a.txt makes reached 1 and passes, b.txt makes
  // it 2 and waits.
  gate.allow(1);
  ASSERT_TRUE(gate.wait_reached(2));  // a.txt is written, b.txt converting
  // wait_reached() blocks without running the event loop, so a.txt's mark may still be waiting in
  // the queue; wait_until() lets it arrive.
  ASSERT_TRUE(wait_until([&] { return mark_of(win, 0) == RowMark::converted; }));
  ASSERT_EQ(win.w().convert_btn->text().toStdString(), "Detener");
  // The same button starts and stops a run. Once pressed to stop, it stays disabled until the run
  // ends, so the stop can't be requested twice.
  win.w().convert_btn->click();
  EXPECT_FALSE(win.w().convert_btn->isEnabled());
  EXPECT_EQ(win.w().convert_btn->text().toStdString(), "Deteniendo…");
  // Enough for all four files, so it is the stop and not the gate that keeps c.txt from being
  // converted.
  gate.allow(4);
  ASSERT_TRUE(wait_until([&] { return win.count("information") == 1; }));

  const auto lines = win.log_lines();
  // The counts add up to the four files: a.txt and b.txt converted, c.txt and d.txt never started.
  EXPECT_EQ(lines.back(), "Conversión detenida. Convertidos: 2  |  Sin texto: 0  |  Con error: 0  |  Sin convertir: 2");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[3/4] Procesando: c.txt"), 0);
  const auto& box = win.dialogs.shown.back();
  EXPECT_EQ(box.title, "Conversión detenida");
  EXPECT_EQ(box.text, "Archivos convertidos correctamente: 2\nCon errores: 0\nSin convertir: 2");
  // The gate counts each call of the converter, so 2 shows that c.txt did not even get that far.
  EXPECT_EQ(gate.reached, 2);
  // The file going on was finished whole; nothing else is there, no
  // temporary file either.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(path_text(e.path().filename()));
  // directory_iterator gives the names in no particular order, so they are sorted before
  // comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.md", "a.txt", "b.md", "b.txt", "c.txt", "d.txt"}));
  EXPECT_EQ(tolvane::io::read_file(dir / "b.md"), "b.txt texto\n");
  EXPECT_EQ(mark_of(win, 1), RowMark::converted);
  EXPECT_EQ(mark_of(win, 2), RowMark::none);
  EXPECT_EQ(win.w().convert_btn->text().toStdString(), "CONVERTIR A MARKDOWN");
  EXPECT_TRUE(win.w().convert_btn->isEnabled());

  // The next run is not stopped by the last one's request.
  gate.allow(100);
  // The gate's count goes on from the 2 of the first run, so the limit was raised well above what
  // this run can reach.
  ASSERT_TRUE(win.run());
  EXPECT_EQ(win.dialogs.shown.back().title, "Conversión finalizada");
  EXPECT_TRUE(fs::exists(dir / "d.md"));
}

// What LibreOffice and the text recogniser do when a stop comes in the
// middle of their work: give up at once, marking the file as cut short. A
// reader may even take that for a part it can do without and return the
// rest; either way nothing of the file is written and it is not an error.
TEST(Stop, SlowWorkCutShortLeavesNothingOfItsFile) {
  // When false, the exception leaves the converter; when true, the converter returns half the text
  // as if all had gone well. The expectations are the same for both.
  for (const bool swallowed : {false, true}) {
    // Declared before the window, and so destroyed after it: the converter writes to it from a
    // background thread, which the window's destructor waits for.
    std::atomic<bool> converting{false};
    Window win([&] {
      tolvane::engine::Engine eng = tolvane::testing::fake_engine();
      eng.md_converter = std::make_unique<tolvane::testing::FakeGeneral>([&](const fs::path&) -> std::string {
        // Tells the test that the converter is at work; only then does it press the button again,
        // so the stop falls in the middle of this file.
        converting = true;
        while (!tolvane::general::stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        try {
          tolvane::general::throw_if_stopped();
        } catch (const std::runtime_error&) {
          if (!swallowed) throw;
        }
        return "la mitad del texto";
      });
      return eng;
    });
    ASSERT_TRUE(win.wait_ready());
    ScratchDir dir;
    win.app().add_paths({path_text(dir.write("lento.doc", "x")), path_text(dir.write("otro.txt", "y"))});
    win.w().convert_btn->click();
    ASSERT_TRUE(wait_until([&] { return converting.load(); }));
    win.w().convert_btn->click();
    ASSERT_TRUE(wait_until([&] { return win.count("information") == 1; }));
    const auto lines = win.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   ⚠ Se detuvo a medias: no se genera archivo."), lines.end());
    // Both files count as not converted: lento.doc was cut short and otro.txt never started.
    EXPECT_EQ(lines.back(), "Conversión detenida. Convertidos: 0  |  Sin texto: 0  |  Con error: 0  |  Sin convertir: 2");
    EXPECT_EQ(win.dialogs.shown.back().text, "Archivos convertidos correctamente: 0\nCon errores: 0\nSin convertir: 2");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(path_text(e.path().filename()));
    std::sort(names.begin(), names.end());
    // Only the two sources remain: the half text returned in the second case must not reach the
    // disk.
    EXPECT_EQ(names, (std::vector<std::string>{"lento.doc", "otro.txt"})) << swallowed;
    EXPECT_EQ(mark_of(win, 0), RowMark::none);
  }
}

// ---- The keyboard ----

void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Sent straight to the widget, whether or not it has the focus. Both halves are needed, since
  // Qt's buttons click on the release of Space.
  QKeyEvent down(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(w, &up);
}

TEST(Keys, EnterAndSpacePressTheFocusedButton) {
  // Key_Return is the main Enter key and Key_Enter the one on the numeric keypad; Qt tells them
  // apart.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    Window win;
    win.app().root()->show();
    win.w().browse_folder_btn->setFocus();
    press(win.w().browse_folder_btn, key);
    // Exactly one dialog: a key that acted on both its press and its release would open two. No
    // folder is queued, so the chooser is cancelled.
    ASSERT_EQ(win.dialogs.shown.size(), 1u) << key;
    EXPECT_EQ(win.dialogs.shown[0].title, "Selecciona una carpeta");
  }
}

TEST(Keys, DeleteCtrlOAndTheTabOrder) {
  Window win;
  ASSERT_TRUE(win.wait_ready());
  ScratchDir dir;
  win.app().add_paths({path_text(dir.write("a.txt", "a")), path_text(dir.write("b.txt", "b"))});
  win.w().listbox->item(0)->setSelected(true);
  press(win.w().listbox, Qt::Key_Delete);
  EXPECT_EQ(win.rows(), std::vector<std::string>{path_text(dir / "b.txt")});

  QShortcut* open = nullptr;
  for (QShortcut* s : win.app().root()->findChildren<QShortcut*>())
    if (s->key() == QKeySequence(QKeySequence::Open)) open = s;
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->key().toString().toStdString(), "Ctrl+O");
  // Key events sent to a widget skip Qt's shortcut matching, so the signal is emitted by hand; the
  // key itself was checked just above.
  emit open->activated();
  ASSERT_EQ(win.dialogs.shown.size(), 1u);
  EXPECT_EQ(win.dialogs.shown[0].title, "Selecciona archivos");

  const auto& w = win.w();
  const std::vector<QWidget*> visual = {w.listbox,  w.browse_files_btn, w.browse_folder_btn, w.remove_btn,
                                        w.clear_btn, w.output_btn,       w.convert_btn};
  // The focus chain also holds widgets that Tab passes over, such as labels, so those are skipped
  // before comparing. The step from the last widget back to the first is not checked.
  for (std::size_t i = 1; i < visual.size(); ++i) {
    QWidget* next = visual[i - 1]->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus || !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    EXPECT_EQ(next, visual[i]) << visual[i - 1]->objectName().toStdString();
  }
}

// WCAG's contrast ratio between two colours.
double contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    // Undoes the sRGB curve, because the luminance weights apply to linear light.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a) + 0.05;
  const double lb = luminance(b) + 0.05;
  // The lighter colour goes on top, so the order of the arguments doesn't matter. Equal colours
  // give 1, and black on white gives 1.05 / 0.05 = 21.
  return std::max(la, lb) / std::min(la, lb);
}

// The ring is what the focused button's edge shows: its pixels are measured
// against the button's face inside it and what lies just outside it.
TEST(Keys, TheFocusRingStandsOutFromTheButtonAndAroundIt) {
  Window win;
  QWidget* root = win.app().root();
  root->show();
  ASSERT_TRUE(win.wait_ready());
  const auto& w = win.w();
  for (QPushButton* b : {w.browse_files_btn, w.output_btn, w.convert_btn}) {
    const std::string name = b->objectName().toStdString();
    // Taken again for each button before it gets the focus, to compare the same pixels with and
    // without the ring.
    const QImage unfocused = root->grab().toImage();
    b->setFocus();
    ASSERT_TRUE(wait_until([&] { return b->hasFocus(); })) << name;
    QApplication::processEvents();
    const QImage shot = root->grab().toImage();
    // The button's rectangle in the root's coordinates, which are the picture's too as long as one
    // unit is one pixel.
    const QRect r(b->mapTo(root, QPoint(0, 0)), b->size());
    const int y = r.center().y();
    // Sampled at half the height, away from the corners: the edge itself, four pixels inside it
    // and one pixel outside.
    const QColor ring = shot.pixelColor(r.left(), y);
    const QColor face = shot.pixelColor(r.left() + 4, y);
    const QColor around = shot.pixelColor(r.left() - 1, y);
    EXPECT_EQ(unfocused.pixelColor(r.left(), y), face) << name;  // no ring without focus
    // The second point makes the ring at least two pixels wide on the left. QRect's right() and
    // bottom() are the last pixels inside: from 10 with a width of 100, right() is 109.
    for (const QPoint& p : {QPoint(r.left(), y), QPoint(r.left() + 1, y), QPoint(r.right(), y),
                            QPoint(r.center().x(), r.top()), QPoint(r.center().x(), r.bottom())})
      EXPECT_EQ(shot.pixelColor(p), ring) << name;
    // WCAG asks for at least 3:1 for the parts of a control, and the ring must reach it on both of
    // its sides.
    EXPECT_GE(contrast(ring, face), 3.0) << name;
    EXPECT_GE(contrast(ring, around), 3.0) << name;
  }
  // Every face and background a focused button can have, from the palette.
  const QColor white = tolvane::app::qcolor(tolvane::app::color("blanco"));
  for (const auto key : {"azul_1", "azul_2", "ocre_1", "fondo", "tarjeta"})
    for (const auto& c : tolvane::app::COLORS)
      if (c.key == key) {
        // Reached only for names found in COLORS: a colour renamed there must be renamed in this
        // list too, or it is no longer checked.
        EXPECT_GE(contrast(white, tolvane::app::qcolor(c.hex)), 3.0) << key;
      }
}

}  // namespace
