// Return presses the default button; Space the focused one.
#include "app/window/keys.h"

namespace tessavin::app {

ReturnKey platformReturnKey() { return ReturnKey::pressesDefault; }

}  // namespace tessavin::app
