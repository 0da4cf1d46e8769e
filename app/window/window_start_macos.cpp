#include "app/window/window_start.h"

namespace tessavin::app {

// The window server is there whenever a user is logged in, and the toolkit
// picks its one platform by itself.
bool prepareDisplay() { return true; }

void displayConnected() {}

}  // namespace tessavin::app
