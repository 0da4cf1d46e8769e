#include "connector/platform/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace tessavin::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::reset() {
  if (fd_ < 0) return 0;
  // Linux closes the descriptor even when close() fails, EINTR included:
  // never close it again.
  int closed = ::close(fd_);
  fd_ = -1;
  return closed == 0 || errno == EINTR ? 0 : errno;
}

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = retryOnInterrupt([&] { return ::write(fd, data.data(), data.size()); });
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

long readSome(int fd, void* buffer, std::size_t size) {
  return retryOnInterrupt([&] { return ::read(fd, buffer, size); });
}

long readFullAt(int fd, void* buffer, std::size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = retryOnInterrupt([&] {
      return ::pread(fd, bytes + filled, size - filled, offset + static_cast<off_t>(filled));
    });
    if (n < 0) return -1;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return static_cast<long>(filled);
}

int clearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  if ((flags & O_NONBLOCK) == 0) return 0;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? 0 : errno;
}

int readAll(int fd, std::string* out, std::size_t limit) {
  char buffer[16384];
  std::size_t got = 0;
  for (;;) {
    long n = readSome(fd, buffer, sizeof buffer);
    if (n < 0) return errno;
    if (n == 0) return 0;
    got += static_cast<std::size_t>(n);
    if (got > limit) return EFBIG;
    out->append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace tessavin::platform

namespace tessavin::platform {

int readAllExpecting(int fd, std::string* out, std::size_t expected, std::size_t limit) {
  const std::size_t start = out->size();
  // Room for one byte more than expected: a read that stops short of that
  // room with exactly the expected bytes in hand has met the end. A file
  // that changed meanwhile, or one whose size says nothing (as in /proc),
  // is read on to its end.
  std::size_t room = std::min(expected, limit) + 1;
  for (;;) {
    const std::size_t used = out->size();
    out->resize(used + room);
    const long n = readSome(fd, out->data() + used, room);
    const int code = errno;
    out->resize(used + static_cast<std::size_t>(n < 0 ? 0 : n));
    if (n < 0) return code;
    const std::size_t got = out->size() - start;
    if (got > limit) return EFBIG;
    if (n == 0 || (static_cast<std::size_t>(n) < room && got == expected)) return 0;
    room = std::min<std::size_t>(16384, limit + 1 - got);
  }
}

}  // namespace tessavin::platform
