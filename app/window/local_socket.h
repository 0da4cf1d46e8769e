// Binding and connecting a local socket to a name inside a folder that is
// held open, however long the folder's own path is: a socket address holds
// 104 bytes on macOS (108 on Linux), and a user's temporary folder there
// takes about half of them by itself.
#ifndef TESSAVIN_APP_LOCAL_SOCKET_H
#define TESSAVIN_APP_LOCAL_SOCKET_H

#include <sys/socket.h>

#include <functional>
#include <string>

#include "connector/platform/io.h"

namespace tessavin::app {

// The folder a socket lies in, opened to reach names in it (closed on
// exec; on macOS for search only, so a folder we may enter but not list
// serves too). Invalid when it cannot be opened.
platform::UniqueFd openFolder(const std::string& path);

using SocketCall = std::function<int(const sockaddr* address, socklen_t size)>;

// Calls `call` (bind() or connect()) with an address that reaches the
// socket `name` (one file name, no '/') in the folder open as `folder`, and
// gives its result. -1 with errno ENAMETOOLONG, without calling, when even
// the name does not fit an address; -1 with errno when the folder cannot be
// reached. Other threads' current folder is never changed.
int inFolder(int folder, const std::string& name, const SocketCall& call);

}  // namespace tessavin::app

#endif
