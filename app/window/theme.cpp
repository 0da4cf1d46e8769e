#include "app/window/theme.h"

#include <QWidget>
#include <QtGlobal>

#include "app/window/controls.h"

namespace tessavin::app {

const QColor& sea() {
  static const QColor colour = QColor::fromRgb(46, 156, 135);
  return colour;
}

QColor secondary(const QPalette& palette) {
  QColor colour = palette.color(QPalette::Active, QPalette::PlaceholderText);
  if (!colour.isValid() || colour == palette.color(QPalette::Active, QPalette::WindowText))
    colour = palette.color(QPalette::Disabled, QPalette::WindowText);
  return readableOn(colour, palette.color(QPalette::Active, QPalette::Window));
}

namespace {

// `colour` as it shows over the opaque `background`: a theme's dimmed text
// is often its normal text made half transparent.
QColor opaqueOver(const QColor& colour, const QColor& background) {
  const QColor c = colour.toRgb(), b = background.toRgb();
  const float a = c.alphaF();
  return QColor::fromRgbF(c.redF() * a + b.redF() * (1 - a), c.greenF() * a + b.greenF() * (1 - a),
                          c.blueF() * a + b.blueF() * (1 - a));
}

}  // namespace

QColor readableOn(const QColor& given, const QColor& background, qreal ratio) {
  const QColor colour = opaqueOver(given, background);
  if (contrastRatio(colour, background) >= ratio) return colour;
  // Towards black on a light background, towards white on a dark one, in
  // small steps of lightness so that the colour stays as near its own as
  // the background allows.
  const QColor black(Qt::black), white(Qt::white);
  const bool darken = contrastRatio(black, background) >= contrastRatio(white, background);
  const QColor hsl = colour.toHsl();
  const float hue = hsl.hslHueF(), saturation = hsl.hslSaturationF();
  float lightness = hsl.lightnessF();
  constexpr float kStep = 1.0f / 256;
  while (darken ? lightness > 0 : lightness < 1) {
    lightness = darken ? qMax(0.0f, lightness - kStep) : qMin(1.0f, lightness + kStep);
    const QColor tried = QColor::fromHslF(hue, saturation, lightness).toRgb();
    if (contrastRatio(tried, background) >= ratio) return tried;
  }
  return darken ? black : white;
}

namespace {

QColor statusOn(const QPalette& palette, const StatusColour& colour) {
  const QColor window = palette.color(QPalette::Active, QPalette::Window);
  const bool dark = contrastRatio(Qt::white, window) > contrastRatio(Qt::black, window);
  return readableOn(QColor::fromRgb(dark ? colour.onDark : colour.onLight), window);
}

}  // namespace

QColor systemRed(const QPalette& palette) { return statusOn(palette, kPlatformRed); }

QColor systemOrange(const QPalette& palette) { return statusOn(palette, kPlatformOrange); }

namespace {

QFont scaled(const QFont& body, qreal factor) {
  QFont font = body;
  if (body.pointSizeF() > 0)
    font.setPointSizeF(body.pointSizeF() * factor);
  else
    font.setPixelSize(qMax(1, qRound(body.pixelSize() * factor)));
  return font;
}

}  // namespace

QFont title2Font(const QFont& body) {
  QFont font = scaled(body, 17.0 / 13.0);
  font.setBold(true);
  return font;
}

QFont footnoteFont(const QFont& body) {
  QFont font = scaled(body, 10.0 / 13.0);
  if (font.pointSizeF() > 0 && font.pointSizeF() < kSmallestFootnote)
    font.setPointSizeF(kSmallestFootnote);
  return font;
}

QPalette tinted(QPalette palette) {
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Highlight, sea());
    palette.setColor(group, QPalette::HighlightedText, Qt::white);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    palette.setColor(group, QPalette::Accent, sea());
#endif
  }
  return palette;
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, color);
    palette.setColor(group, QPalette::Text, color);
  }
  widget->setPalette(palette);
}

}  // namespace tessavin::app
