// The window system around the toolkit's start, for the module's entry point.
#ifndef TESSAVIN_APP_WINDOW_START_H
#define TESSAVIN_APP_WINDOW_START_H

namespace tessavin::app {

// Before the toolkit starts: false, once the reason is said in one line on
// standard error, when there is no display to open the window on.
bool prepareDisplay();

// Once the toolkit has connected to the display.
void displayConnected();

}  // namespace tessavin::app

#endif
