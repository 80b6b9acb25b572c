#include "app/translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tolvane::app {

QtTranslations::QtTranslations() : translator_(std::make_unique<QTranslator>()) {
  // qtbase_es holds the texts of every module the window uses (core, gui,
  // widgets); it is where the toolkit was installed, not beside the program.
  loaded_ = translator_->load(QStringLiteral("qtbase_es"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(translator_.get());
}

QtTranslations::~QtTranslations() {
  if (loaded_) QCoreApplication::removeTranslator(translator_.get());
}

}  // namespace tolvane::app
