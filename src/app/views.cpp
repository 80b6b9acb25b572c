#include "app/views.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include "app/estilo.hpp"

namespace tolvane::app {

QString fit_path(const QString& path, const QFontMetrics& metrics, int width, QChar separator) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const qsizetype cut = path.lastIndexOf(separator);
  if (cut < 0) return metrics.elidedText(path, Qt::ElideMiddle, width);
  const QString name = path.mid(cut);  // with its separator
  const int room = width - metrics.horizontalAdvance(name);
  if (room < metrics.horizontalAdvance(QStringLiteral("…")))
    return metrics.elidedText(path.mid(cut + 1), Qt::ElideMiddle, width);
  return metrics.elidedText(path.left(cut), Qt::ElideMiddle, room) + name;
}

namespace {

// Draws each row with its path fitted to the row's text area.
class PathRows final : public QStyledItemDelegate {
 public:
  PathRows(QChar separator, QObject* parent) : QStyledItemDelegate(parent), separator_(separator) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    const QWidget* widget = row.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The style keeps a margin on each side of the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int width = style->subElementRect(QStyle::SE_ItemViewItemText, &row, widget).width() - 2 * margin;
    row.text = fit_path(row.text, row.fontMetrics, width, separator_);
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);
  }

 private:
  QChar separator_;
};

}  // namespace

FileList::FileList(QString hint, QChar separator) : hint_(std::move(hint)) {
  setItemDelegate(new PathRows(separator, this));
  // Should the style find the fitted text a little too wide still, it cuts
  // the middle too.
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
