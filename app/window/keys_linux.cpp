// The desktops' toolkits and their dialogs press the focused button.
#include "app/window/keys.h"

namespace tessavin::app {

ReturnKey platformReturnKey() { return ReturnKey::pressesFocused; }

}  // namespace tessavin::app
