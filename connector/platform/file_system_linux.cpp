#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "connector/platform/file_system_native.h"

namespace tessavin::platform::native {

int syncToDisk(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

std::string descriptorPath(int fd) {
  std::string at = "/proc/self/fd/" + std::to_string(fd);
  return ::access(at.c_str(), F_OK) == 0 ? at : std::string();
}

int openUnnamed(int dir, mode_t mode) {
  return ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

int linkUnnamed(int fd, int dir, const std::string& name) {
  // Through the descriptor's link in /proc: linkat never replaces what is
  // there, nor follows a link planted at the name.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

mode_t currentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    unsigned int mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace tessavin::platform::native
