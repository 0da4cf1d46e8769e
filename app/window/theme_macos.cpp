// Status colours on Apple systems: the platform's standard red and orange,
// as its own text styles draw them.
#include <QPalette>

#include "app/window/theme.h"

namespace tessavin::app {

QColor systemRed(const QPalette&) { return QColor::fromRgb(255, 59, 48); }

QColor systemOrange(const QPalette&) { return QColor::fromRgb(255, 149, 0); }

}  // namespace tessavin::app
