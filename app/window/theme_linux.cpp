// Status colours where the platform defines none: the accessible text
// colours of the GNOME desktop's own style for warnings and errors, the
// light style's on a light window and the dark style's on a dark one, then
// brought to a readable contrast against the window's actual background,
// which may be neither style's.
#include <QPalette>

#include "app/window/theme.h"

namespace tessavin::app {

namespace {

constexpr StatusColour kWarning{0x9c6e03, 0xf8e45c};
constexpr StatusColour kError{0xc01c28, 0xff7b63};

}  // namespace

QColor systemRed(const QPalette& palette) { return statusColourOn(palette, kError); }

QColor systemOrange(const QPalette& palette) { return statusColourOn(palette, kWarning); }

}  // namespace tessavin::app
