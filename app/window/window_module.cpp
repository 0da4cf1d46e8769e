// The window app as a module that the program loads only when it starts
// without a command word, so that command-line mode never loads the toolkit.
#include <QApplication>

#include "app/window/helper_app.h"
#include "app/window/window_entry.h"
#include "app/window/window_start.h"
#include "connector/platform/bundle.h"

int TESSAVIN_WINDOW_ENTRY_POINT(int argc, char** argv) {
  if (!tessavin::app::prepareDisplay()) return 1;
  QApplication application(argc, argv);
  tessavin::app::displayConnected();
  tessavin::app::HelperApp app(tessavin::platform::Bundle::main());
  return app.run();
}
