// Test support: pipes made the same way on every system.
#ifndef TESSAVIN_TESTING_PIPES_H
#define TESSAVIN_TESTING_PIPES_H

namespace tessavin::testing {

// A pipe whose two ends close on exec: ends[0] to read, ends[1] to write.
// 0, or the errno of the failure.
int makePipe(int ends[2]);

// Lets the pipe whose write end is `fd` hold at least `bytes` unread bytes,
// so that a test can write them before anyone reads. 0, or the errno.
int makeRoomInPipe(int fd, int bytes);

// A connected pair of local sockets that keeps each write apart: every
// write arrives as one message, so a test sees where each began and ended.
// Both ends close on exec. 0, or the errno of the failure.
int makeMessagePair(int ends[2]);

}  // namespace tessavin::testing

#endif
