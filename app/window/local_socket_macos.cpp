// No /proc here. The name is given relative to this thread's own current
// folder, set to the held folder for the length of the call and then given
// back to the process's (pthread_fchdir_np, there since macOS 10.12 but in
// no SDK header, so it is looked up). Should the system lack it, the
// folder's own path (F_GETPATH) is used when the whole address fits; the
// process's current folder, which every thread shares, is never changed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/param.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "app/window/local_socket.h"

namespace tessavin::app {

namespace {

using ThreadFolder = int (*)(int folder);

ThreadFolder threadFolder() {
  static const ThreadFolder found =
      reinterpret_cast<ThreadFolder>(::dlsym(RTLD_DEFAULT, "pthread_fchdir_np"));
  return found;
}

int callWith(const std::string& path, const SocketCall& call) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return call(reinterpret_cast<const sockaddr*>(&address), socklen_t{sizeof address});
}

}  // namespace

platform::UniqueFd openFolder(const std::string& path) {
  // Search is all that reaching a name in it takes.
  return platform::UniqueFd(::open(path.c_str(), O_SEARCH | O_CLOEXEC));
}

int inFolder(int folder, const std::string& name, const SocketCall& call) {
  sockaddr_un address{};
  if (name.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const ThreadFolder change = threadFolder();
  if (change == nullptr) {
    char where[MAXPATHLEN] = {};
    if (::fcntl(folder, F_GETPATH, where) != 0) return -1;
    return callWith(std::string(where) + "/" + name, call);
  }
  if (change(folder) != 0) return -1;
  const int result = callWith(name, call);
  const int code = errno;
  // -1: back to the process's current folder. Should even that fail, this
  // thread stays in the socket's folder, which names nothing else we use
  // (the window names every file by its whole path).
  change(-1);
  errno = code;
  return result;
}

}  // namespace tessavin::app
