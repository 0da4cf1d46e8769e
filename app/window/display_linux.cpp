#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "app/window/display.h"
#include "connector/platform/text.h"

namespace tessavin::app {

using platform::valueOf;

namespace {

// Whether something listens on the Unix socket at `path`; a leading '@'
// names a socket in the abstract namespace.
bool answers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (path.front() == '@') address.sun_path[0] = '\0';
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(fd);
  return connected;
}

// The Wayland compositor's socket: WAYLAND_DISPLAY as a path, or as a name
// in XDG_RUNTIME_DIR, as the client library looks for it.
bool waylandAnswers(const platform::Environment& env, const std::string& display) {
  if (!display.empty() && display.front() == '/') return answers(display);
  const std::string runtime = valueOf(env, "XDG_RUNTIME_DIR");
  return !runtime.empty() && answers(runtime + "/" + display);
}

// An X display ":N", "unix:N" or "/path:N" on this machine: its socket,
// abstract or in /tmp/.X11-unix. A display on another host is not probed.
bool xAnswers(const std::string& display) {
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host.front() == '/') return answers(host) || answers(display);
  if (!host.empty() && host != "unix") return true;
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::string socket = "/tmp/.X11-unix/X" + number;
  return answers("@" + socket) || answers(socket);
}

}  // namespace

DisplayChoice chooseDisplay(const platform::Environment& env) {
  const std::string wayland = valueOf(env, "WAYLAND_DISPLAY");
  const std::string x = valueOf(env, "DISPLAY");
  // A compositor that started us may hand over its connection instead.
  const bool handedOver = !valueOf(env, "WAYLAND_SOCKET").empty();
  const bool waylandOk = handedOver || (!wayland.empty() && waylandAnswers(env, wayland));
  const bool xOk = !x.empty() && xAnswers(x);

  std::string problem = "no display server answers at ";
  const auto unanswered = [&](bool askX, bool askWayland) {
    std::vector<std::string> where;
    if (askX)
      where.push_back(x.empty() ? "DISPLAY (not set)"
                                : "DISPLAY \xE2\x80\x9C" + x + "\xE2\x80\x9D");
    if (askWayland)
      where.push_back(wayland.empty() ? "WAYLAND_DISPLAY (not set)"
                                      : "WAYLAND_DISPLAY \xE2\x80\x9C" + wayland + "\xE2\x80\x9D");
    for (std::size_t i = 0; i < where.size(); ++i) problem += (i == 0 ? "" : " or ") + where[i];
    return DisplayChoice{"", problem};
  };

  // Whoever names the toolkit's platform has chosen. The two display
  // systems we can knock on first; any other platform says itself if it
  // fails.
  const std::string named = valueOf(env, "QT_QPA_PLATFORM");
  if (named.rfind("wayland", 0) == 0) return waylandOk ? DisplayChoice{} : unanswered(false, true);
  if (named.rfind("xcb", 0) == 0) return xOk ? DisplayChoice{} : unanswered(true, false);
  if (!named.empty()) return {};

  if (wayland.empty() && x.empty() && !handedOver) return {"", kNoDisplaySet};
  if (waylandOk && xOk) return {};
  if (waylandOk) return {"wayland", ""};
  if (xOk) return {"xcb", ""};
  return unanswered(!x.empty(), !wayland.empty());
}

std::string noDisplayLine(const std::string& problem) {
  return "Tessavin Browser Helper: there is no display to open the window on (" +
         platform::text::toValidUtf8(problem) + "). Use --connect, --disconnect or --status.\n";
}

}  // namespace tessavin::app
