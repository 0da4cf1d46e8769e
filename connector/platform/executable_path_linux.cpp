#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "connector/platform/bundle.h"

namespace tessavin::platform {

std::string executablePath() {
  // The kernel's link names the file the program was started from, as a
  // path with no link on the way. Once that file is removed or replaced the
  // name leads elsewhere (or to "<name> (deleted)"): the program then no
  // longer knows where it lies, rather than trusting whatever is there now.
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  struct stat running {
  }, named{};
  if (::stat("/proc/self/exe", &running) != 0 || ::stat(target.c_str(), &named) != 0 ||
      running.st_dev != named.st_dev || running.st_ino != named.st_ino)
    return std::string();
  return target;
}

}  // namespace tessavin::platform
