// Every dialog the window opens goes through one provider, so that the
// window's logic never calls a blocking toolkit dialog directly and tests
// can answer each question in place.
#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

namespace tolvane::app {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Several files at once, any type; empty when cancelled.
  virtual QStringList choose_files(QWidget* parent, const QString& title) = 0;
  // One folder; nothing when cancelled.
  virtual std::optional<QString> choose_folder(QWidget* parent, const QString& title) = 0;
  virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
  // A yes/no question with a warning icon ("Sí" / "No"); true for yes.
  virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
  // The end of a run: an information box ("Aceptar"), with a button
  // "Abrir carpeta de salida" when `offer_open`; true when that was pressed.
  virtual bool run_finished(QWidget* parent, const QString& title, const QString& text,
                            bool offer_open) = 0;
  // Shows `folder` in the desktop's own file manager.
  virtual void open_folder(const QString& folder) = 0;
};

// The toolkit's own modal dialogs.
std::unique_ptr<Dialogs> toolkit_dialogs();

}  // namespace tolvane::app
