// The window app as a module that the program loads only when it starts
// without a command word, so that command-line mode never loads the toolkit.
#include <QApplication>

#include "app/window/helper_app.h"
#include "app/window/single_instance.h"
#include "app/window/window_entry.h"
#include "app/window/window_start.h"
#include "connector/platform/bundle.h"
#include "connector/platform/environment.h"

int TESSAVIN_WINDOW_ENTRY_POINT(int argc, char** argv) {
  if (!tessavin::app::prepareDisplay()) return 1;

  // One window app per user and display: a later start brings the running
  // window forward and ends, before it connects to the display at all.
  tessavin::app::InstanceClaim claim = tessavin::app::claimInstance(
      tessavin::app::instanceSocketPath(tessavin::platform::processEnvironment()), 5000,
      tessavin::app::Activation::fromEnvironment());
  if (claim.outcome == tessavin::app::InstanceClaim::Outcome::handedOver) return 0;

  QApplication application(argc, argv);
  tessavin::app::displayConnected();
  tessavin::app::HelperApp app(tessavin::platform::Bundle::main());
  const tessavin::app::InstanceServer server(
      std::move(claim),
      [&app](const tessavin::app::Activation& activation) { return app.bringForward(activation); });
  return app.run();
}
