#include "app/window/symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace tessavin::app {

void paintCheckmarkCircle(QPainter& painter, qreal x, qreal y, qreal side, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(QRectF(x, y, side, side));

  QPainterPath check;
  check.moveTo(x + side * 0.28, y + side * 0.52);
  check.lineTo(x + side * 0.44, y + side * 0.68);
  check.lineTo(x + side * 0.73, y + side * 0.35);
  QPen pen(Qt::white, qMax<qreal>(1.2, side * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(check);
  painter.restore();
}

CheckmarkCircle::CheckmarkCircle(const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CheckmarkCircle::sizeHint() const {
  const int side = fontMetrics().height();
  return {side, side};
}

void CheckmarkCircle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const qreal side = qMin(width(), height());
  paintCheckmarkCircle(painter, (width() - side) / 2.0, (height() - side) / 2.0, side, color_);
}

IconImage::IconImage(const QIcon& icon, int side, QWidget* parent) : QWidget(parent), icon_(icon) {
  setFixedSize(side, side);
}

void IconImage::paintEvent(QPaintEvent*) {
  if (icon_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The icon's own pixmap for this many device pixels, drawn into the full
  // square whatever the icon's aspect.
  const qreal ratio = devicePixelRatioF();
  QPixmap image = icon_.pixmap(size(), ratio);
  painter.drawPixmap(rect(), image);
}

}  // namespace tessavin::app
