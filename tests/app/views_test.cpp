// What makes the window readable at a glance: Qt's own texts in Spanish,
// the file list's hint, count and long paths, and a log that leaves the
// keyboard focus to the buttons.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionViewItem>

#include "../support/write_zip.hpp"
#include "../support/scratch_dir.hpp"
#include "app/views.hpp"
#include "engine/engine.hpp"
#include "harness.hpp"

namespace fs = std::filesystem;
using tolvane::testing::ScratchDir;
using tolvane::testing::wait_until;
using tolvane::testing::Window;
using tolvane::io::path_text;

namespace {

// The window's root shown and made the active window, so that focus is real.
void show_active(Window& win) {
  QWidget* root = win.app().root();
  root->show();
  root->activateWindow();
  ASSERT_TRUE(wait_until([&] { return root->isActiveWindow(); }));
}

// How many pixels of the widget's picture inside `area` have `color`.
int pixels_of(QWidget* widget, const QRect& area, const QColor& color) {
  const QImage picture = widget->grab().toImage();
  const QRect inside = area.intersected(widget->rect());
  const qreal scale = picture.devicePixelRatio();
  int n = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      n += picture.pixelColor(QPoint(int(x * scale), int(y * scale))) == color;
  return n;
}

TEST(QtTexts, TheToolkitsOwnButtonsAndFileChooserSpeakSpanish) {
  QDialogButtonBox box(QDialogButtonBox::Open | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&').toStdString(), "Cancelar");
  EXPECT_EQ(box.button(QDialogButtonBox::Open)->text().remove('&').toStdString(), "Abrir");

  // The toolkit's own file chooser, as the platforms without a native one
  // show it.
  QFileDialog chooser(nullptr, "Selecciona archivos");
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFiles);
  QStringList labels;
  for (const QLabel* label : chooser.findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("Ver en:")) << labels.join(" | ").toStdString();
  EXPECT_FALSE(labels.contains("Look in:"));
}

TEST(FileList, AnEmptyListShowsItsHintAndTheTitleCountsTheQueue) {
  ScratchDir dir;
  Window win;
  show_active(win);
  auto* list = static_cast<tolvane::app::FileList*>(win.w().listbox);
  EXPECT_EQ(list->hint().toStdString(), "Arrastra aquí archivos o carpetas");
  EXPECT_EQ(win.w().files_title->text().toStdString(), "ARCHIVOS");
  const QColor muted("#9FB6C0");
  // The hint is drawn in the card's secondary colour, around the middle.
  const QRect middle(0, list->viewport()->height() / 4, list->viewport()->width(),
                     list->viewport()->height() / 2);
  EXPECT_GT(pixels_of(list->viewport(), middle, muted), 0);

  win.app().add_paths({path_text(dir.write("a.txt", "a")), path_text(dir.write("b.txt", "b"))});
  EXPECT_EQ(win.w().files_title->text().toStdString(), "ARCHIVOS (2)");
  QApplication::processEvents();
  EXPECT_EQ(pixels_of(list->viewport(), middle, muted), 0);

  list->item(0)->setSelected(true);
  win.w().remove_btn->click();
  EXPECT_EQ(win.w().files_title->text().toStdString(), "ARCHIVOS (1)");
  win.w().clear_btn->click();
  EXPECT_EQ(win.w().files_title->text().toStdString(), "ARCHIVOS");
  QApplication::processEvents();
  EXPECT_GT(pixels_of(list->viewport(), middle, muted), 0);
}

TEST(FileList, WithoutDroppingTheHintPointsToTheChoosers) {
  Window win(tolvane::testing::fake_engine, false);
  auto* list = static_cast<tolvane::app::FileList*>(win.w().listbox);
  EXPECT_EQ(list->hint().toStdString(), "Usa 'Examinar archivos' o 'Examinar carpeta'");
}

TEST(FileList, ALongPathKeepsItAllInTheRowsTextAndTooltip) {
  ScratchDir dir;
  const fs::path file = dir.write(std::string(6, 'x') + "/" + std::string(60, 'c') + "/" +
                                      std::string(60, 'd') + "/Informe_final_revisado.docx",
                                  "x");
  Window win;
  show_active(win);
  win.app().add_paths({path_text(file)});
  QListWidgetItem* row = win.w().listbox->item(0);
  EXPECT_EQ(row->text().toStdString(), path_text(file));  // the queue's text, whole
  EXPECT_EQ(row->toolTip().toStdString(), path_text(file));
  EXPECT_EQ(win.w().listbox->textElideMode(), Qt::ElideMiddle);
}

TEST(FileList, FittingAPathKeepsTheFileName) {
  const QFont font("DejaVu Sans", 10);
  const QFontMetrics metrics(font);
  const QString name = "Informe_final_revisado.docx";
  const QString path = "/home/ana/Documentación técnica del proyecto/Especificaciones de interfaces/" + name;
  const int width = metrics.horizontalAdvance(path) / 2;
  const struct {
    int width;
    bool whole;          // the path fits as it is
    bool name_whole;     // the file name shows whole
    bool starts_as_path; // the start of the folders shows
  } cases[] = {
      {metrics.horizontalAdvance(path), true, true, true},
      {width, false, true, true},
      {metrics.horizontalAdvance("…/" + name), false, true, false},
      {metrics.horizontalAdvance(name) / 2, false, false, false},
  };
  for (const auto& c : cases) {
    const QString shown = tolvane::app::fit_path(path, metrics, c.width, '/');
    SCOPED_TRACE(shown.toStdString());
    EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
    EXPECT_EQ(shown == path, c.whole);
    EXPECT_EQ(shown.endsWith("/" + name), c.name_whole);
    EXPECT_EQ(shown.startsWith("/"), c.starts_as_path);
    if (!c.name_whole) {
      EXPECT_TRUE(shown.endsWith(".docx"));  // the name's own middle goes
    }
  }
  // Windows paths are cut at their own separator.
  const QString windows = "C:\\Users\\ana\\" + QString(40, 'x') + "\\" + name;
  EXPECT_TRUE(tolvane::app::fit_path(windows, metrics, metrics.horizontalAdvance(windows) / 2, '\\')
                  .endsWith("\\" + name));
}

TEST(LogFocus, PressingConvertLeavesTheFocusOutOfTheLog) {
  ScratchDir dir;
  Window win;
  show_active(win);
  ASSERT_TRUE(win.wait_ready());
  win.app().add_paths({path_text(dir.write("a.txt", "hola"))});
  QPushButton* convert = win.w().convert_btn;
  convert->setFocus();
  ASSERT_TRUE(convert->hasFocus());
  ASSERT_TRUE(win.run());
  EXPECT_FALSE(win.w().log_text->hasFocus());
  EXPECT_NE(QApplication::focusWidget(), win.w().log_text);
  // Tabbing through the window skips it too; a click still selects in it.
  EXPECT_EQ(win.w().log_text->focusPolicy(), Qt::ClickFocus);
}

TEST(LogFocus, TheLogsCursorIsAWhiteBar) {
  Window win;
  show_active(win);
  auto* log = static_cast<tolvane::app::LogView*>(win.w().log_text);
  log->setFocus();
  ASSERT_TRUE(wait_until([&] { return log->hasFocus(); }));
  ASSERT_TRUE(wait_until([&] { return log->cursor_shown(); }));
  const QRect at = log->cursorRect().adjusted(-2, 0, 2, 0);
  EXPECT_GT(pixels_of(log->viewport(), at, QColor("#FFFFFF")), 0);
  // Never the inverted card colour the toolkit's own cursor would give.
  EXPECT_EQ(pixels_of(log->viewport(), at, QColor("#E1D0C4")), 0);
}

// What the libraries report about damaged or foreign files reaches the log
// in Spanish, inside the line that says the general converter takes over.
TEST(LibraryFailures, TheLogTellsThemInSpanish) {
  ScratchDir dir;
  const struct {
    fs::path file;
    std::string line;  // the log line of the file's own converter, from its start
  } cases[] = {
      {dir.write("roto.docx", "no es un paquete"),
       "   ⚠ Extractor de Word falló (no se pudo abrir «" + path_text(dir / "roto.docx") +
           "» como paquete ZIP: no es un archivo ZIP); usando "},
      {dir.write("roto.xlsx", "tampoco"),
       "   ⚠ Extractor de Excel falló (no se pudo abrir «" + path_text(dir / "roto.xlsx") +
           "» como paquete ZIP: no es un archivo ZIP); usando "},
      {dir.write("solo_cabecera.pdf", "%PDF-1.4\n"),
       "   ⚠ Extractor enriquecido falló (No se pudo abrir el PDF «" + path_text(dir / "solo_cabecera.pdf") +
           "»: está dañado o no es un PDF (no contiene ningún objeto PDF)); usando "},
      {dir.write("vacío.pdf", ""),
       "   ⚠ Extractor enriquecido falló (No se pudo abrir el PDF «" + path_text(dir / "vacío.pdf") +
           "»: está dañado o no es un PDF (el archivo está vacío o no se puede leer)); usando "},
      {dir / "entidad.docx",
       "   ⚠ Extractor de Word falló («word/document.xml» no es XML bien formado (línea 2: la entidad "
       "«&nbsp;» no está definida)); usando "},
  };
  tolvane::testing::write_zip(dir / "entidad.docx", {{"word/document.xml", "<w:document>\n<w:body>&nbsp;</w:body></w:document>"}});

  Window win(tolvane::engine::load_engine);
  ASSERT_TRUE(win.wait_ready());
  std::vector<std::string> paths;
  for (const auto& c : cases) paths.push_back(path_text(c.file));
  win.app().add_paths(paths);
  ASSERT_TRUE(win.run());
  const std::vector<std::string> lines = win.log_lines();
  for (const auto& c : cases) {
    const bool found = std::any_of(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.rfind(c.line, 0) == 0; });
    EXPECT_TRUE(found) << c.line;
  }
  for (const char* english : {"Not a zip", "no objects found", "cannot tell", "Premature end"})
    for (const auto& l : lines) EXPECT_EQ(l.find(english), std::string::npos) << l;
}

}  // namespace
