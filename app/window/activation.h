// Bringing the running window forward for a later start: the launcher's
// tokens let the window system allow it and end the launcher's busy
// cursor (activation_*.cpp).
#ifndef TESSAVIN_APP_ACTIVATION_H
#define TESSAVIN_APP_ACTIVATION_H

#include "app/window/single_instance.h"

class QWidget;

namespace tessavin::app {

// Hands `activation` to the window system for `window`, shown and about to
// be activated: the Wayland token for its activation, the X11 startup id
// as its _NET_STARTUP_ID, and the end of that start's startup
// notification. Does nothing for a token the window system in use does
// not take.
void useActivation(QWidget& window, const Activation& activation);

}  // namespace tessavin::app

#endif
