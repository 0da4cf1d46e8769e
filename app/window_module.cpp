// The window app as a module that the program loads only when it starts
// without a command word, so that command-line mode never loads the toolkit.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QApplication>

#include "app/helper_app.h"
#include "connector/platform/bundle.h"

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Without a display the toolkit aborts with a screenful of its own; say in
// one line what is wrong and what still works.
bool haveDisplay() {
#if defined(__APPLE__)
  return true;
#else
  return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tessavin_run_window_app(int argc,
                                                                             char** argv) {
  if (!haveDisplay()) {
    const std::string line =
        "Tessavin Browser Helper: there is no display to open the window on (DISPLAY and "
        "WAYLAND_DISPLAY are not set). Use --connect, --disconnect or --status.\n";
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    return 1;
  }
  QApplication application(argc, argv);
  tessavin::app::HelperApp app(tessavin::platform::Bundle::main());
  return app.run();
}
