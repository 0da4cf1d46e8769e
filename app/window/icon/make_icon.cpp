// Draws the application's icon and writes it as PNG files, one per size, into
// the folder given as the only argument: tessavin-browser-helper-<size>.png.
//
// The icon: a rounded square in the product's green, holding a white browser
// window whose page shows a keyhole, the way in to the vault. Title bars and
// task lists show it at 16 to 32 pixels, where the full drawing blurs into a
// blob: there it is drawn anew, flat, on the pixel grid, with the fine parts
// (shadow, gradient, the bar's three dots) left out.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

namespace {

const QColor kSea = QColor::fromRgb(46, 156, 135);

QImage drawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Everything below is laid out on a 1024 × 1024 canvas.
  p.scale(size / 1024.0, size / 1024.0);

  // The tile, with a soft shadow beneath it.
  const QRectF tile(100, 92, 824, 824);
  for (int i = 0; i < 12; ++i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 5));
    p.drawRoundedRect(tile.adjusted(-i / 2.0, i * 1.5, i / 2.0, i * 1.5), 185 + i, 185 + i);
  }
  QLinearGradient ground(tile.topLeft(), tile.bottomLeft());
  ground.setColorAt(0, QColor::fromRgb(72, 190, 166));
  ground.setColorAt(1, QColor::fromRgb(26, 110, 95));
  p.setBrush(ground);
  p.drawRoundedRect(tile, 185, 185);

  // The browser window.
  const QRectF window(222, 282, 580, 460);
  p.setBrush(Qt::white);
  p.drawRoundedRect(window, 58, 58);
  QPainterPath bar;
  bar.addRoundedRect(window, 58, 58);
  QPainterPath barClip;
  barClip.addRect(QRectF(window.left(), window.top(), window.width(), 96));
  p.setBrush(QColor::fromRgb(214, 238, 232));
  p.drawPath(bar.intersected(barClip));
  p.setBrush(kSea.lighter(115));
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(286 + i * 52, 330), 17, 17);

  // The keyhole on the page.
  QPainterPath keyhole;
  keyhole.addEllipse(QPointF(512, 500), 66, 66);
  QPainterPath stem;
  stem.moveTo(478, 530);
  stem.lineTo(546, 530);
  stem.lineTo(568, 668);
  stem.quadTo(570, 680, 556, 680);
  stem.lineTo(468, 680);
  stem.quadTo(454, 680, 456, 668);
  stem.closeSubpath();
  p.setBrush(kSea.darker(115));
  p.drawPath(keyhole.united(stem));
  p.end();
  return image;
}

// The small drawing, for sides up to kLargestSmall.
constexpr int kLargestSmall = 32;

QImage drawSmallIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  const qreal s = size;
  const auto px = [&](qreal fraction) { return std::round(s * fraction); };

  // The tile fills the square, darker than the big one's middle so that the
  // white window stands out.
  const QColor ground = QColor::fromRgb(30, 122, 105);
  p.setBrush(ground);
  p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);

  // The window, on whole pixels, with a bar that reads as a bar.
  const QRectF window(px(0.13), px(0.19), s - 2 * px(0.13), s - px(0.19) - px(0.13));
  p.setBrush(Qt::white);
  p.drawRoundedRect(window, s / 16.0, s / 16.0);
  p.setBrush(QColor::fromRgb(150, 205, 193));
  p.drawRect(QRectF(window.left(), window.top(), window.width(), qMax<qreal>(2, px(0.12))));

  // The keyhole: a round head and a stem, both wide enough to survive.
  const qreal pageTop = window.top() + qMax<qreal>(2, px(0.12));
  const qreal centreX = s / 2;
  const qreal head = qMax<qreal>(2.0, px(0.13));
  const qreal headY = std::round(pageTop + (window.bottom() - pageTop) * 0.4);
  QPainterPath keyhole;
  keyhole.addEllipse(QPointF(centreX, headY), head, head);
  const qreal stemHalf = qMax<qreal>(1.0, px(0.07));
  QPainterPath stem;
  stem.addRect(QRectF(centreX - stemHalf, headY, 2 * stemHalf,
                      window.bottom() - qMax<qreal>(2, px(0.1)) - headY));
  p.setBrush(ground);
  p.drawPath(keyhole.united(stem));
  p.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    const QString file =
        folder.filePath(QStringLiteral("tessavin-browser-helper-%1.png").arg(size));
    const QImage icon = size <= kLargestSmall ? drawSmallIcon(size) : drawIcon(size);
    if (!icon.save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
