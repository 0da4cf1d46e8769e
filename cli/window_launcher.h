// Starting the window app, whose code lives in a module inside the bundle so
// that command-line mode never loads the window toolkit.
#ifndef TESSAVIN_CLI_WINDOW_LAUNCHER_H
#define TESSAVIN_CLI_WINDOW_LAUNCHER_H

#include <string>

namespace tessavin::cli {

// The module's path inside the bundle that holds the running executable, or
// "" when the program lies in no real bundle, or the module or a folder on
// its way may be changed by another user (see platform::examinePath()).
std::string windowModulePath();

// Loads the module and runs the window app. When the module is missing or
// broken, writes one line to standard error and returns 1.
int launchWindowApp(int argc, char** argv);

}  // namespace tessavin::cli

#endif
