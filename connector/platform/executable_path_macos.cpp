#include <mach-o/dyld.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "connector/platform/bundle.h"

namespace tessavin::platform {

std::string executablePath() {
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> path(size + 1);
  if (_NSGetExecutablePath(path.data(), &size) != 0) return "";
  std::unique_ptr<char, decltype(&free)> real(realpath(path.data(), nullptr), &free);
  return real ? std::string(real.get()) : std::string();
}

}  // namespace tessavin::platform
