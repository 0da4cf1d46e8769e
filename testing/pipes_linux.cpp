#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "testing/pipes.h"

namespace tessavin::testing {

int makePipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno; }

int makeRoomInPipe(int fd, int bytes) { return ::fcntl(fd, F_SETPIPE_SZ, bytes) >= 0 ? 0 : errno; }

int makeMessagePair(int ends[2]) {
  return ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0 ? 0 : errno;
}

}  // namespace tessavin::testing
