// The window's colours and text styles.
#ifndef TESSAVIN_APP_THEME_H
#define TESSAVIN_APP_THEME_H

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace tessavin::app {

// The window's green accent: sRGB 46/156/135, opaque. Tint of every control.
const QColor& sea();
// The contrast every text of the window keeps against the background it
// is drawn on: the web accessibility guidelines' level for body text.
inline constexpr qreal kReadableContrast = 4.5;

// The red of error texts and the orange of warnings, for text drawn on
// `palette`'s window: the variant of the platform's colour below for a
// light or a dark window, darkened or lightened as far as the window's
// background needs.
QColor systemRed(const QPalette& palette);
QColor systemOrange(const QPalette& palette);

// One status colour as a platform gives it for a light and a dark window.
struct StatusColour {
  QRgb onLight;
  QRgb onDark;
};
// The platform's standard red and orange on Apple systems, the desktop's
// own accessible status colours elsewhere (theme_*.cpp).
extern const StatusColour kPlatformRed;
extern const StatusColour kPlatformOrange;

// The dimmed level of the normal text colour in `palette`, never below
// kReadableContrast against its window.
QColor secondary(const QPalette& palette);

// `colour` with its hue and saturation kept, made darker on a light
// background or lighter on a dark one just far enough to reach `ratio`
// against `background` (black or white when even they fall short). Always
// opaque: a translucent `colour` is judged as it shows over `background`.
QColor readableOn(const QColor& colour, const QColor& background, qreal ratio = kReadableContrast);

// The body font scaled like the platform's Title 2 style (17/13), bold.
QFont title2Font(const QFont& body);
// The body font scaled like the platform's Footnote style (10/13), but
// never below kSmallestFootnote points: smaller grey text is hard to read.
inline constexpr qreal kSmallestFootnote = 8.0;
QFont footnoteFont(const QFont& body);

// `palette` with `sea` as the highlight (and accent) colour in every group.
QPalette tinted(QPalette palette);

// Draws the widget's text in `color`.
void setTextColor(QWidget* widget, const QColor& color);

}  // namespace tessavin::app

#endif
