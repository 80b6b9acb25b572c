#include "app/dialogs.hpp"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace tolvane::app {

namespace {

class ToolkitDialogs final : public Dialogs {
 public:
  QStringList choose_files(QWidget* parent, const QString& title) override {
    return QFileDialog::getOpenFileNames(parent, title);
  }

  std::optional<QString> choose_folder(QWidget* parent, const QString& title) override {
    const QString folder = QFileDialog::getExistingDirectory(parent, title);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
  }

  void information(QWidget* parent, const QString& title, const QString& text) override {
    show(parent, QMessageBox::Information, title, text);
  }

  void warning(QWidget* parent, const QString& title, const QString& text) override {
    show(parent, QMessageBox::Warning, title, text);
  }

  bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
  }

  bool run_finished(QWidget* parent, const QString& title, const QString& text,
                    bool offer_open) override {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    QPushButton* open =
        offer_open ? box.addButton(QStringLiteral("Abrir carpeta de salida"), QMessageBox::ActionRole) : nullptr;
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return open != nullptr && box.clickedButton() == open;
  }

  void open_folder(const QString& folder) override {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  }

 private:
  static void show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                   const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    box.exec();
  }
};

}  // namespace

std::unique_ptr<Dialogs> toolkit_dialogs() { return std::make_unique<ToolkitDialogs>(); }

}  // namespace tolvane::app
