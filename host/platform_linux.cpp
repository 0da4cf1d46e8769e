#include <fcntl.h>

#include <climits>

#include "host/platform.h"

namespace tessavin::host {

bool sameTimes(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void makeRoomInPipe(int fd, std::size_t bytes) {
  // A pipe holds 64 KiB unless asked for more; an unprivileged process may
  // ask for up to /proc/sys/fs/pipe-max-size (1 MiB unless changed). A
  // refusal (that limit, the user's pipe quota, no pipe at all) leaves the
  // pipe as it was, which works, only slower.
  if (bytes > INT_MAX) return;
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  if (size < 0 || static_cast<std::size_t>(size) >= bytes) return;
  (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(bytes));
}

}  // namespace tessavin::host
