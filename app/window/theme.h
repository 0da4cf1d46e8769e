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
// The standard red and orange of the text styles below.
QColor systemRed();
QColor systemOrange();
// The dimmed level of the normal text colour in `palette`.
QColor secondary(const QPalette& palette);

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
