// macOS brings an application forward without tokens, and has no startup
// notification.
#include "app/window/activation.h"

namespace tessavin::app {

void useActivation(QWidget&, const Activation&) {}

}  // namespace tessavin::app
