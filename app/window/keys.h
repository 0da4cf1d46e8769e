// Which button the Return key presses: each desktop has its own convention.
#ifndef TESSAVIN_APP_KEYS_H
#define TESSAVIN_APP_KEYS_H

namespace tessavin::app {

enum class ReturnKey {
  // Return presses the window's default button wherever the focus is;
  // Space presses the focused button (Apple's rule).
  pressesDefault,
  // Return and Space press the button that has the focus; Return presses
  // the default button only while no button has it (the rule of the Linux
  // desktops' toolkits).
  pressesFocused,
};

// The rule of the system this build is for (keys_*.cpp).
ReturnKey platformReturnKey();

}  // namespace tessavin::app

#endif
