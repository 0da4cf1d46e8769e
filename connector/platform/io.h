// Low-level descriptor I/O, written once: a descriptor that closes itself,
// and read and write loops that ride out EINTR and short transfers.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_IO_H
#define TESSAVIN_CONNECTOR_PLATFORM_IO_H

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessavin::platform {

// Owns one descriptor and closes it when it goes; move-only. -1 owns none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release();
  // Closes the descriptor now: 0, or the errno of a failed close (the
  // descriptor is gone either way).
  int reset();

 private:
  int fd_ = -1;
};

// Calls `call` again for as long as it fails with EINTR.
template <typename Call>
auto retryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Writes all of `data`: 0, or the errno of the failure (ENOSPC when the
// system accepts no byte without saying why).
int writeAll(int fd, std::string_view data);

// Reads to end of file into `*out` (appended): 0, the errno of the failure,
// or EFBIG once more than `limit` bytes would be read.
int readAll(int fd, std::string* out, std::size_t limit);

// readAll() of a file that should hold `expected` bytes (its size when
// looked at): when it does, one read finds them and the end together.
int readAllExpecting(int fd, std::string* out, std::size_t expected, std::size_t limit);

// One read of at most `size` bytes: the count, or -1 with errno set.
long readSome(int fd, void* buffer, std::size_t size);

// Reads from `offset` until `size` bytes are in `buffer` or the file ends:
// the count, or -1 with errno set (what was read before the failure is
// lost). The descriptor's own offset is neither used nor moved.
long readFullAt(int fd, void* buffer, std::size_t size, off_t offset);

// Clears O_NONBLOCK on `fd`, so that reads wait for input and writes for
// room instead of failing with EAGAIN: 0, or the errno of the failure.
int clearNonBlocking(int fd);

}  // namespace tessavin::platform

#endif
