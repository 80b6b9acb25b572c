#include "app/window_main.hpp"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QWidget>

#include "app/app.hpp"
#include "app/dialogs.hpp"
#include "app/estilo.hpp"
#include "app/failures.hpp"
#include "app/translations.hpp"
#include "engine/session.hpp"

namespace tolvane::app {

int run_window(int argc, char** argv, const std::function<void(ConverterApp&)>& started) {
  install_fatal_handlers();
  QApplication toolkit(argc, argv);
  const QtTranslations spanish;
  const bool DND_AVAILABLE = dnd_available();
  apply_flat_style();
  register_font_substitutes();
  const auto dialogs = toolkit_dialogs();

  int status = 0;
  BackgroundThreads background;
  {
    QWidget root;
    ConverterApp app(&root, {.dnd_available = DND_AVAILABLE, .dialogs = dialogs.get()});
    background = app.background();
    if (started) started(app);
    root.show();
    status = QApplication::exec();
  }
  if (!background.idle()) {
    // What is still running may be using anything the program tears down
    // on a normal exit; closing the window abandons it, so end right here,
    // taking along any LibreOffice it started and the files it made.
    tolvane::engine::abort_now();
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace tolvane::app
