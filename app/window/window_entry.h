// The one entry point of the window module. The program (cli/) loads the
// module from the bundle's Contents/PlugIns and looks this function up by
// name; the module defines it. Both include this header, so the name and
// the signature cannot drift apart.
#ifndef TESSAVIN_APP_WINDOW_ENTRY_H
#define TESSAVIN_APP_WINDOW_ENTRY_H

#define TESSAVIN_WINDOW_ENTRY_POINT tessavin_run_window_app
#define TESSAVIN_WINDOW_ENTRY_TEXT_(name) #name
#define TESSAVIN_WINDOW_ENTRY_TEXT(name) TESSAVIN_WINDOW_ENTRY_TEXT_(name)

// Runs the window app until it ends and returns the process's exit status.
// When there is no display to open a window on, writes one line to
// standard error and returns 1.
extern "C" __attribute__((visibility("default"))) int TESSAVIN_WINDOW_ENTRY_POINT(int argc,
                                                                                  char** argv);

namespace tessavin {

// The name the loader asks the module for.
inline constexpr const char* kWindowEntryPoint =
    TESSAVIN_WINDOW_ENTRY_TEXT(TESSAVIN_WINDOW_ENTRY_POINT);
using WindowEntry = decltype(&TESSAVIN_WINDOW_ENTRY_POINT);

}  // namespace tessavin

#endif
