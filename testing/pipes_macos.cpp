#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "testing/pipes.h"

namespace tessavin::testing {

namespace {

// pipe and socketpair take no close-on-exec flag here: it is set right
// after. Tests start their children from one thread, so no other start can
// inherit the ends in between.
int closeOnExec(int ends[2]) {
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

}  // namespace

int makePipe(int ends[2]) { return ::pipe(ends) == 0 ? closeOnExec(ends) : errno; }

// A pipe's buffer cannot be sized here; it grows by itself to 64 KiB for a
// write that needs it.
int makeRoomInPipe(int, int bytes) { return bytes <= (64 << 10) ? 0 : EINVAL; }

// Local sockets have no packet type here; datagrams keep each write apart
// as well, up to the buffer's size.
int makeMessagePair(int ends[2]) {
  return ::socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) == 0 ? closeOnExec(ends) : errno;
}

}  // namespace tessavin::testing
