// Small drawn images of the window: the filled check-mark circle of the
// "Connected" and "Found" labels, and the application's icon at a fixed size.
#ifndef TESSAVIN_APP_SYMBOLS_H
#define TESSAVIN_APP_SYMBOLS_H

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

namespace tessavin::app {

// Paints a filled circle in `color` with a white check mark cut into it,
// filling the square `side` × `side` at (x, y).
void paintCheckmarkCircle(QPainter& painter, qreal x, qreal y, qreal side, const QColor& color);

// The check-mark circle as a widget as tall as a line of its font's text.
// Drawn as vectors, so it stays sharp at any device pixel ratio.
class CheckmarkCircle : public QWidget {
 public:
  CheckmarkCircle(const QColor& color, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

// An icon drawn into a fixed square, from the icon's best image for the
// screen's device pixel ratio.
class IconImage : public QWidget {
 public:
  IconImage(const QIcon& icon, int side, QWidget* parent = nullptr);
  const QIcon& icon() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QIcon icon_;
};

}  // namespace tessavin::app

#endif
