// Draws the application's icon and writes it as PNG files, one per size, into
// the folder given as the only argument: tessavin-browser-helper-<size>.png.
//
// The icon: a rounded square in the product's green, holding a white browser
// window whose page shows a keyhole, the way in to the vault.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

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
  for (int size : {16, 32, 48, 64, 128, 256, 512}) {
    const QString file =
        folder.filePath(QStringLiteral("tessavin-browser-helper-%1.png").arg(size));
    if (!drawIcon(size).save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
