// Which window system the window opens on, decided before the toolkit starts:
// given a display that is not set or that nobody answers on, the toolkit
// aborts with a screenful of its own, so we find out first and say it in one
// line.
#ifndef TESSAVIN_APP_DISPLAY_H
#define TESSAVIN_APP_DISPLAY_H

#include <string>

#include "connector/platform/environment.h"

namespace tessavin::app {

struct DisplayChoice {
  // The toolkit's platform to use ("wayland" or "xcb"), or empty to leave
  // the toolkit's own choice (QT_QPA_PLATFORM, or both displays answer).
  std::string platform;
  // Why the window cannot open, as the inside of the "no display" line;
  // empty when there is a display to try.
  std::string problem;
};

// Looks at WAYLAND_DISPLAY (with XDG_RUNTIME_DIR), WAYLAND_SOCKET, DISPLAY
// and QT_QPA_PLATFORM in `env`, and knocks on the local sockets they name.
// A display on another host (DISPLAY=host:0) is taken as answering.
DisplayChoice chooseDisplay(const platform::Environment& env);

// "Tessavin Browser Helper: there is no display to open the window on
// (<problem>). Use --connect, --disconnect or --status." and a line feed.
std::string noDisplayLine(const std::string& problem);

// The problem when no display variable is set at all.
inline constexpr const char* kNoDisplaySet = "DISPLAY and WAYLAND_DISPLAY are not set";

}  // namespace tessavin::app

#endif
