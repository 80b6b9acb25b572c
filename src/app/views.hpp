// The two views of the window that draw something of their own: the file
// list, which says what to do while it is empty, and the log, whose
// insertion cursor is drawn in the palette's white.
#pragma once

#include <QChar>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

class QFontMetrics;

namespace tolvane::app {

// A path text as a row `width` pixels wide shows it: whole when it fits;
// else the folders lose their middle and the file name stays whole; a name
// too long even for the row alone loses its own middle, keeping its
// extension.
QString fit_path(const QString& path, const QFontMetrics& metrics, int width, QChar separator);

// The file list. While it holds no row, a short hint is centred in it, in
// the card's secondary colour; paths too long for a row are fitted to it by
// fit_path, so the file names that tell rows apart stay visible.
class FileList final : public QListWidget {
 public:
  FileList(QString hint, QChar separator);
  const QString& hint() const { return hint_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString hint_;
};

// The read-only log. It never takes keyboard focus from buttons (only a
// click into it does, to select text), and its insertion cursor is a white
// bar: the toolkit's own cursor inverts the background under it, which on
// the card's colour gives a pale brown.
class LogView final : public QPlainTextEdit {
 public:
  LogView();
  // Whether the blinking cursor is in its visible phase (it is drawn only
  // while the log has focus).
  bool cursor_shown() const { return cursor_on_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void restart_blink();
  void repaint_cursor();

  QTimer blink_;
  bool cursor_on_ = false;
};

}  // namespace tolvane::app
