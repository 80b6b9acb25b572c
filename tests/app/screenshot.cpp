// Shows the window on the display it is given and saves two pictures of
// it: empty, with the list's hint, and after converting a few files with the
// real engine, one of them deep in folders with long names, one blank and
// one that fails, with the keyboard's focus on the Convert button.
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
#include "io/disk.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: %s VACIA.png TRAS_CONVERTIR.png\n", argv[0]);
    return 2;
  }
  QApplication toolkit(argc, argv);
  tolvane::app::apply_flat_style();
  tolvane::app::register_font_substitutes();

  const fs::path dir = fs::temp_directory_path() / ("tolvane-captura-" + std::to_string(getpid()));
  fs::create_directories(dir / "Proyecto Ñandú");
  std::vector<std::string> files;
  auto add = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    tolvane::io::write_file(dir / rel, text);
    files.push_back(tolvane::io::path_text(dir / rel));
  };
  add("Proyecto Ñandú/Informe_final.txt", "# Informe\n\nparam_max_value = 3\n");
  add("Proyecto Ñandú/notas_reunión.txt", "Ver https://example.com/a_b\n");
  add("Proyecto Ñandú/vacío.txt", "   \n");
  add("datos.csv", "a,b\n1,2\n");
  add("Proyecto Ñandú/roto.docx", "esto no es un documento de Word");
  add("Documentación técnica del proyecto/Especificaciones de interfaces entre subsistemas/"
      "Revisión definitiva aprobada por el comité/Manual_de_parametros_v2.txt",
      "max_retry_count = 5\n");

  tolvane::testing::ScriptedDialogs dialogs;
  QWidget root;
  tolvane::app::ConverterApp app(&root, {.dnd_available = tolvane::app::dnd_available(),
                                         .dialogs = &dialogs});
  root.show();
  // Lets the last updates paint, then saves what the display shows.
  auto picture = [&](const char* file) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QPixmap shot = root.screen()->grabWindow(root.winId());
    if (shot.isNull() || shot.size() != root.size()) shot = root.grab();
    return shot.save(QString::fromLocal8Bit(file), "PNG");
  };
  int status = 1;
  if (tolvane::testing::wait_until([&] { return app.widgets().convert_btn->isEnabled(); }) &&
      picture(argv[1])) {
    app.add_paths(files);
    app.widgets().listbox->item(1)->setSelected(true);
    app.start_conversion();
    if (tolvane::testing::wait_until([&] { return !dialogs.shown.empty(); }) &&
        tolvane::testing::wait_until([&] { return app.widgets().convert_btn->isEnabled(); })) {
      root.activateWindow();
      app.widgets().convert_btn->setFocus();
      status = picture(argv[2]) ? 0 : 1;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
