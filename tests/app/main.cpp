// The window's tests share one application object, on the offscreen
// platform unless the environment names another, with Qt's texts in Spanish
// as the program has them.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/estilo.hpp"
#include "app/translations.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication toolkit(argc, argv);
  const tolvane::app::QtTranslations spanish;
  tolvane::app::apply_flat_style();
  tolvane::app::register_font_substitutes();
  return RUN_ALL_TESTS();
}
