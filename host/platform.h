// What the host needs of the system that Linux and macOS spell differently;
// each has a file of its own (platform_linux.cpp, platform_macos.cpp).
#ifndef TESSAVIN_HOST_PLATFORM_H
#define TESSAVIN_HOST_PLATFORM_H

#include <sys/stat.h>

#include <cstddef>

namespace tessavin::host {

// Whether two looks at one file show the same modification and change times,
// to the precision the file system keeps.
bool sameTimes(const struct stat& a, const struct stat& b);

// Asks for room for `bytes` in the pipe at `fd`, so that a message of that
// size goes in with one copy instead of waiting, piece by piece, for the
// reader to drain it. Does nothing where the system has no such request or
// refuses it, or `fd` is no pipe.
void makeRoomInPipe(int fd, std::size_t bytes);

}  // namespace tessavin::host

#endif
