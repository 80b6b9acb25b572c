// Qt's own texts (the file choosers' labels and buttons, standard buttons,
// context menus) in Spanish, like every other text of the window.
#pragma once

#include <memory>

class QTranslator;

namespace tolvane::app {

// Installs Qt's Spanish translation in the running application for as long
// as it lives. Without the translation files the toolkit keeps its English
// texts; the window works all the same.
class QtTranslations {
 public:
  QtTranslations();
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  bool loaded() const { return loaded_; }

 private:
  std::unique_ptr<QTranslator> translator_;
  bool loaded_ = false;
};

}  // namespace tolvane::app
