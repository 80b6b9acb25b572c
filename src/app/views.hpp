// The two views of the window that draw something of their own: the file
// list, which says what to do while it is empty, and the log, whose
// insertion cursor is drawn in the palette's white.
#pragma once

#include <QListWidget>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

namespace tolvane::app {

// The file list. While it holds no row, a short hint is centred in it, in
// the card's secondary colour; paths too long for a row lose their middle,
// so the file names that tell rows apart stay visible.
class FileList final : public QListWidget {
 public:
  explicit FileList(QString hint);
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
