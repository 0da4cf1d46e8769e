#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "testing/pipes.h"

namespace tessavin::testing {

// No pipe2: the flag is set right after. Tests start their children from
// one thread, so no other start can inherit the ends in between.
int makePipe(int ends[2]) {
  if (::pipe(ends) != 0) return errno;
  for (int i = 0; i < 2; ++i) {
    if (::fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0) {
      const int code = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      return code;
    }
  }
  return 0;
}

// A pipe's buffer cannot be sized here; it grows by itself to 64 KiB for a
// write that needs it.
int makeRoomInPipe(int, int bytes) { return bytes <= (64 << 10) ? 0 : EINVAL; }

}  // namespace tessavin::testing
