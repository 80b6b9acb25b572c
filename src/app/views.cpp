#include "app/views.hpp"

#include <QApplication>
#include <QPainter>

#include "app/estilo.hpp"

namespace tolvane::app {

FileList::FileList(QString hint) : hint_(std::move(hint)) {
  setTextElideMode(Qt::ElideMiddle);
}

void FileList::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (count() > 0) return;
  QPainter painter(viewport());
  painter.setPen(qcolor(color("texto_muted")));
  painter.setFont(font());
  painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, hint_);
}

LogView::LogView() {
  // The toolkit's cursor is drawn zero pixels wide, which draws nothing;
  // ours takes its place.
  setCursorWidth(0);
  setFocusPolicy(Qt::ClickFocus);
  connect(&blink_, &QTimer::timeout, this, [this] {
    cursor_on_ = !cursor_on_;
    repaint_cursor();
  });
  // A cursor that moves shows at once where it went, as in any editor.
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    viewport()->update();
    if (hasFocus()) restart_blink();
  });
}

void LogView::restart_blink() {
  cursor_on_ = true;
  const int flash = QApplication::cursorFlashTime();
  // A flash time of zero or less means a cursor that does not blink.
  if (flash > 0) blink_.start(flash / 2);
  else blink_.stop();
  repaint_cursor();
}

void LogView::repaint_cursor() { viewport()->update(cursorRect().adjusted(-1, 0, 2, 0)); }

void LogView::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  restart_blink();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  blink_.stop();
  cursor_on_ = false;
  repaint_cursor();
}

void LogView::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  if (!cursor_on_ || !hasFocus()) return;
  QRect bar = cursorRect();
  bar.setWidth(1);
  QPainter painter(viewport());
  painter.fillRect(bar, qcolor(color("blanco")));
}

}  // namespace tolvane::app
