#include "host/platform.h"

namespace tessavin::host {

bool sameTimes(const struct stat& a, const struct stat& b) {
  return a.st_mtimespec.tv_sec == b.st_mtimespec.tv_sec &&
         a.st_mtimespec.tv_nsec == b.st_mtimespec.tv_nsec &&
         a.st_ctimespec.tv_sec == b.st_ctimespec.tv_sec &&
         a.st_ctimespec.tv_nsec == b.st_ctimespec.tv_nsec;
}

// A pipe's size cannot be asked for here: the system sizes it as it fills.
void makeRoomInPipe(int, std::size_t) {}

}  // namespace tessavin::host
