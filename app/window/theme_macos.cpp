// Status colours on Apple systems: the platform's standard red and orange
// in their light and dark appearances. Drawn as they are, they are too pale
// for text on a light window (the red about 3:1, the orange about 2:1), so
// they go through the same readability adjustment as elsewhere, which keeps
// their hue.
#include "app/window/theme.h"

namespace tessavin::app {

const StatusColour kPlatformRed{0xff3b30, 0xff453a};
const StatusColour kPlatformOrange{0xff9500, 0xff9f0a};

}  // namespace tessavin::app
