// Preloaded into the window's tests so that connect() answers as macOS's
// kernel does: a local socket whose listening queue is full refuses the
// call (ECONNREFUSED, the answer for a socket nobody listens on), where
// Linux says EAGAIN. Everything else is the C library's own answer.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>

extern "C" int connect(int fd, const sockaddr* address, socklen_t size) {
  using Connect = int (*)(int, const sockaddr*, socklen_t);
  static const auto real = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
  const int result = real(fd, address, size);
  if (result != 0 && errno == EAGAIN && address != nullptr && address->sa_family == AF_UNIX)
    errno = ECONNREFUSED;
  return result;
}
