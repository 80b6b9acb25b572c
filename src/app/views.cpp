#include "app/views.hpp"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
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

// Drawn as lines rather than as characters: a font's stand-in for the
// warning sign is often a colour emoji, which would not take the colour.
void draw_mark(QPainter* painter, const QRect& box, RowMark mark, bool selected) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QColor ink;
  switch (mark) {
    case RowMark::converted: ink = qcolor(color("exito")); break;
    case RowMark::warned: ink = qcolor(color("ocre_2")); break;
    default: ink = qcolor(color("error")); break;
  }
  // On a selected row's ocre the marks' own colours fade; white does not.
  if (selected) ink = qcolor(color("blanco"));
  const qreal s = box.height();
  const QRectF in = QRectF(box).adjusted(s * 0.25, s * 0.22, -s * 0.25, -s * 0.22);
  QPen pen(ink, std::max<qreal>(1.5, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter->setPen(pen);
  switch (mark) {
    case RowMark::converted:
      painter->drawPolyline(QPolygonF({QPointF(in.left(), in.center().y()),
                                       QPointF(in.left() + in.width() * 0.38, in.bottom()),
                                       QPointF(in.right(), in.top())}));
      break;
    case RowMark::warned: {
      painter->drawPolygon(QPolygonF({QPointF(in.center().x(), in.top()), QPointF(in.right(), in.bottom()),
                                      QPointF(in.left(), in.bottom())}));
      const qreal x = in.center().x();
      painter->drawLine(QPointF(x, in.top() + in.height() * 0.38), QPointF(x, in.top() + in.height() * 0.66));
      painter->drawPoint(QPointF(x, in.top() + in.height() * 0.84));
      break;
    }
    default:
      painter->drawLine(in.topLeft(), in.bottomRight());
      painter->drawLine(in.topRight(), in.bottomLeft());
      break;
  }
  painter->restore();
}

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
    const auto mark = static_cast<RowMark>(index.data(kRowMarkRole).toInt());
    // The mark takes a square at the row's end, out of the text's room.
    const int side = mark == RowMark::none ? 0 : row.rect.height();
    row.text = fit_path(row.text, row.fontMetrics, width - side, separator_);
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);
    if (mark != RowMark::none) {
      const bool selected = (row.state & QStyle::State_Selected) != 0;
      draw_mark(painter, QRect(row.rect.right() + 1 - side, row.rect.top(), side, side), mark, selected);
    }
  }

 private:
  QChar separator_;
};

}  // namespace

QString mark_glyph(RowMark mark) {
  switch (mark) {
    case RowMark::converted: return QStringLiteral("✓");
    case RowMark::warned: return QStringLiteral("⚠");
    case RowMark::failed: return QStringLiteral("✗");
    case RowMark::none: break;
  }
  return {};
}

QSize FileList::sizeHint() const {
  return {QListWidget::sizeHint().width(), kept_height_};
}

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
