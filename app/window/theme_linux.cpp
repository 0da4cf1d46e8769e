// Status colours where the platform defines none: the accessible text
// colours of the GNOME desktop's own style for warnings and errors, the
// light style's on a light window and the dark style's on a dark one, then
// brought to a readable contrast against the window's actual background,
// which may be neither style's.
#include "app/window/theme.h"

namespace tessavin::app {

const StatusColour kPlatformRed{0xc01c28, 0xff7b63};
const StatusColour kPlatformOrange{0x9c6e03, 0xf8e45c};

}  // namespace tessavin::app
