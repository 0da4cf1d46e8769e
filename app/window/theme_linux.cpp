// Status colours where the platform defines none: the accessible text
// colours of the GNOME desktop's own style for warnings and errors, the
// light style's on a light window and the dark style's on a dark one, then
// brought to a readable contrast against the window's actual background,
// which may be neither style's.
#include <QPalette>

#include "app/window/controls.h"
#include "app/window/theme.h"

namespace tessavin::app {

namespace {

struct StatusColour {
  QRgb onLight;
  QRgb onDark;
};

constexpr StatusColour kWarning{0x9c6e03, 0xf8e45c};
constexpr StatusColour kError{0xc01c28, 0xff7b63};

QColor statusOn(const QPalette& palette, const StatusColour& colour) {
  const QColor window = palette.color(QPalette::Active, QPalette::Window);
  const bool dark = contrastRatio(Qt::white, window) > contrastRatio(Qt::black, window);
  return readableOn(QColor::fromRgb(dark ? colour.onDark : colour.onLight), window);
}

}  // namespace

QColor systemRed(const QPalette& palette) { return statusOn(palette, kError); }

QColor systemOrange(const QPalette& palette) { return statusOn(palette, kWarning); }

}  // namespace tessavin::app
