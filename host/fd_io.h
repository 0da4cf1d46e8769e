// The host's system-call loops over descriptors, in one place: interrupted
// calls are retried, short reads and writes continued.
#ifndef TESSAVIN_HOST_FD_IO_H
#define TESSAVIN_HOST_FD_IO_H

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace tessavin::host {

// Clears O_NONBLOCK on `fd`, so that reads wait for input and writes for
// room instead of failing with EAGAIN. Returns false (errno set) on failure.
bool makeBlocking(int fd);

// Writes all of `bytes`. Returns false (errno set) when a write fails.
bool writeAll(int fd, std::string_view bytes);

// One read of at most `size` bytes. Returns the count (0 at end of input), or
// -1 with errno set.
ssize_t readSome(int fd, char* buffer, std::size_t size);

// Reads until `size` bytes are in `buffer` or the input ends. Returns the
// count, or -1 with errno set (what was read before the failure is lost).
ssize_t readUpTo(int fd, char* buffer, std::size_t size);

}  // namespace tessavin::host

#endif
