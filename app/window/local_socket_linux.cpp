// The folder by its descriptor's name in /proc: the kernel resolves it to
// the folder held open, and the address stays short whatever the folder's
// path.
#include <fcntl.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "app/window/local_socket.h"

namespace tessavin::app {

platform::UniqueFd openFolder(const std::string& path) {
  return platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int inFolder(int folder, const std::string& name, const SocketCall& call) {
  const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return call(reinterpret_cast<const sockaddr*>(&address), socklen_t{sizeof address});
}

}  // namespace tessavin::app
