// Shows the window on the display it is given, converts a few files with
// the real engine, and saves a picture of the window after the run.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <filesystem>

#include "app/app.hpp"
#include "app/estilo.hpp"
#include "harness.hpp"
#include "text/files.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s SALIDA.png\n", argv[0]);
    return 2;
  }
  QApplication toolkit(argc, argv);
  tolvane::app::apply_flat_style();
  tolvane::app::register_font_substitutes();

  const fs::path dir = fs::temp_directory_path() / ("tolvane-captura-" + std::to_string(getpid()));
  fs::create_directories(dir / "Proyecto Ñandú");
  std::vector<std::string> files;
  auto add = [&](const std::string& rel, const std::string& text) {
    tolvane::text::write_file(dir / rel, text);
    files.push_back(tolvane::text::path_text(dir / rel));
  };
  add("Proyecto Ñandú/Informe_final.txt", "# Informe\n\nparam_max_value = 3\n");
  add("Proyecto Ñandú/notas_reunión.txt", "Ver https://example.com/a_b\n");
  add("Proyecto Ñandú/vacío.txt", "   \n");
  add("datos.csv", "a,b\n1,2\n");

  tolvane::testing::ScriptedDialogs dialogs;
  QWidget root;
  tolvane::app::ConverterApp app(&root, {.dnd_available = tolvane::app::dnd_available(),
                                         .dialogs = &dialogs});
  root.show();
  app.add_paths(files);
  int status = 1;
  if (tolvane::testing::wait_until([&] { return app.widgets().convert_btn->isEnabled(); })) {
    app.widgets().listbox->item(1)->setSelected(true);
    app.start_conversion();
    if (tolvane::testing::wait_until([&] { return !dialogs.shown.empty(); }) &&
        tolvane::testing::wait_until([&] { return app.widgets().convert_btn->isEnabled(); })) {
      // Let the last updates paint before the picture is taken.
      QElapsedTimer settle;
      settle.start();
      while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
      QPixmap shot = root.screen()->grabWindow(root.winId());
      if (shot.isNull() || shot.size() != root.size()) shot = root.grab();
      status = shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
