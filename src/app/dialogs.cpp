/*
 * Implements the Dialogs interface with Qt's modal file choosers and message boxes. A message box
 * is built on the stack and run with exec(), which blocks the caller in a nested event loop until
 * the box closes; the questions then compare the clicked button with the ones they added. The text
 * for the end of a run is first turned from plain lines into HTML.
 */
#include "app/dialogs.hpp"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace tolvane::app {

namespace {

// The end box's text, with its list of failed files as a real list: a long
// reason then wraps under its own file's line, not under the bullets.
QString with_hanging_list(const QString& text) {
  // The prefix must match exactly, spaces included; a line with any other indent becomes an
  // ordinary paragraph.
  static const QString kItem = QStringLiteral("   • ");
  QString html;
  bool in_list = false;
  for (const QString& line : text.split('\n')) {
    if (line.startsWith(kItem)) {
      // Only the first of a group of items opens a list: an item, an item and a plain line give
      // one list of two, then a paragraph.
      if (!in_list) html += QStringLiteral("<ul style=\"margin-top:0px; margin-bottom:0px; -qt-list-indent:1;\">");
      in_list = true;
      // Escaped because file names and reasons may hold "<" or "&", which rich text would read as
      // markup.
      html += "<li>" + line.mid(kItem.size()).toHtmlEscaped() + "</li>";
      continue;
    }
    if (in_list) html += QStringLiteral("</ul>");
    in_list = false;
    // The non-breaking space gives a blank line's paragraph something to show, so it keeps its
    // height.
    html += "<p style=\"margin:0px;\">" + (line.isEmpty() ? QStringLiteral("&nbsp;") : line.toHtmlEscaped()) + "</p>";
  }
  // Closes a list that runs to the end of the text, where no plain line follows to do it.
  if (in_list) html += QStringLiteral("</ul>");
  return html;
}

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
    // Esc or closing the box counts as "No", so only a press of "Sí" returns true.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
  }

  bool run_finished(QWidget* parent, const QString& title, const QString& text,
                    bool offer_open) override {
    QMessageBox box(QMessageBox::Information, title, with_hanging_list(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::RichText);
    // Wide enough that a file's name and its reason mostly fit on one line.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 600px; }"));
    QPushButton* ok = box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    QPushButton* open =
        offer_open ? box.addButton(QStringLiteral("Abrir carpeta de salida"), QMessageBox::ActionRole) : nullptr;
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    // Without the null test, a box that offered no such button could match a null clickedButton().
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
