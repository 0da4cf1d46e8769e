#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "connector/platform/file_system_native.h"

namespace tessavin::platform::native {

int syncToDisk(int fd) {
  // fsync only hands the data to the drive, which may keep it in its cache
  // through a power cut; F_FULLFSYNC asks the drive to write it out. File
  // systems that cannot (some network and FAT volumes) refuse it: fsync is
  // then the most there is.
  if (::fcntl(fd, F_FULLFSYNC) != -1) return 0;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// No /proc: the folder is reached by the path it was opened with, and the
// temporary is checked to be in the folder held.
std::string descriptorPath(int) { return std::string(); }

// Every file has a name here.
int openUnnamed(int, mode_t) {
  errno = EOPNOTSUPP;
  return -1;
}

int linkUnnamed(int, int, const std::string&) { return EOPNOTSUPP; }

mode_t currentUmask() {
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace tessavin::platform::native
