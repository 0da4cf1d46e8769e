// The window app as a module that the program loads only when it starts
// without a command word, so that command-line mode never loads the toolkit.
#include <QApplication>

#include "app/helper_app.h"
#include "connector/platform/bundle.h"

extern "C" __attribute__((visibility("default"))) int tessavin_run_window_app(int argc,
                                                                             char** argv) {
  QApplication application(argc, argv);
  tessavin::app::HelperApp app(tessavin::platform::Bundle::main());
  return app.run();
}
