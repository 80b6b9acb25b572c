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

// How a queued file ended in the last run, drawn at the right end of its
// row: a tick for a file converted, a warning sign for one converted with
// warnings or with no text, a cross for one that failed. The row's text
// stays the path alone.
enum class RowMark { none = 0, converted, warned, failed };
inline constexpr int kRowMarkRole = Qt::UserRole + 1;
// The mark as a character ("✓", "⚠", "✗"; empty for none).
QString mark_glyph(RowMark mark);

// The file list. While it holds no row, a short hint is centred in it, in
// the card's secondary colour; paths too long for a row are fitted to it by
// fit_path, so the file names that tell rows apart stay visible.
class FileList final : public QListWidget {
 public:
  FileList(QString hint, QChar separator);
  const QString& hint() const { return hint_; }
  // The height the list keeps when the window grows (the log takes what
  // is added); until it is set, more than any window gives it.
  void keep_height(int height) {
    kept_height_ = height;
    updateGeometry();
  }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString hint_;
  int kept_height_ = QWIDGETSIZE_MAX / 2;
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
  // Its least height is all it asks for: what the window grows by goes to
  // it only once the file list has its own height.
  QSize sizeHint() const override { return {QPlainTextEdit::sizeHint().width(), minimumHeight()}; }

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
