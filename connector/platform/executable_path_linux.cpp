#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "connector/platform/bundle.h"

namespace tessavin::platform {

std::string executablePath() {
  // The kernel's link names the file the program was started from; realpath
  // resolves any link left on the way. Once that file is removed or replaced
  // the name leads elsewhere (or to "<name> (deleted)"): the program then no
  // longer knows where it lies, rather than trusting whatever is there now.
  std::unique_ptr<char, decltype(&free)> real(realpath("/proc/self/exe", nullptr), &free);
  if (!real) return std::string();
  struct stat running {}, named {};
  if (stat("/proc/self/exe", &running) != 0 || stat(real.get(), &named) != 0 ||
      running.st_dev != named.st_dev || running.st_ino != named.st_ino)
    return std::string();
  return std::string(real.get());
}

}  // namespace tessavin::platform
