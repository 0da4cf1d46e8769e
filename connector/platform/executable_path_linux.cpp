#include <limits.h>
#include <stdlib.h>

#include <memory>

#include "connector/platform/bundle.h"

namespace tessavin::platform {

std::string executablePath() {
  // The kernel's link already names the real file; realpath resolves any
  // link left on the way.
  std::unique_ptr<char, decltype(&free)> real(realpath("/proc/self/exe", nullptr), &free);
  return real ? std::string(real.get()) : std::string();
}

}  // namespace tessavin::platform
