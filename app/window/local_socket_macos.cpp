// No /proc here: the name is given relative to the current folder, which is
// the held folder for the length of the call and then what it was before.
// The window start claims its socket before the toolkit starts any thread;
// the lock keeps our own callers (the tests' threads) from meeting in
// between.
#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "app/window/local_socket.h"
#include "connector/platform/io.h"

namespace tessavin::app {

int inFolder(int folder, const std::string& name, const SocketCall& call) {
  sockaddr_un address{};
  if (name.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.data(), name.size());

  static std::mutex changingFolder;
  const std::lock_guard<std::mutex> lock(changingFolder);
  const platform::UniqueFd before(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!before.valid() || ::fchdir(folder) != 0) return -1;
  const int result = call(reinterpret_cast<const sockaddr*>(&address), socklen_t{sizeof address});
  const int code = errno;
  // Back where it was; should even that fail, the caller does without the
  // socket (the window itself names every file by its whole path).
  if (::fchdir(before.get()) != 0) return -1;
  errno = code;
  return result;
}

}  // namespace tessavin::app
