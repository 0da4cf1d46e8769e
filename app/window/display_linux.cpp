#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "app/window/display.h"
#include "connector/platform/io.h"
#include "connector/platform/text.h"

namespace tessavin::app {

using platform::valueOf;

namespace {

// How long one socket may take to take our call. A server that has stopped
// taking calls, its queue full, must not hold up the window's start.
constexpr auto kPatience = std::chrono::seconds(1);

// What knocking on one Unix socket found.
struct Knock {
  // silent: nobody listens; busy: someone does, but takes no call.
  enum class Answer { listens, silent, busy, foreign };
  Answer answer = Answer::silent;
  uid_t owner = 0;     // with foreign: who listens there
  std::string socket;  // with foreign: where
};

// Whether someone listens on the Unix socket at `path`, and who: a
// listener that is neither root nor this user is foreign, for a client
// that connects there next would show our window to it. A leading '@' names
// a socket in the abstract namespace, which anybody may take.
Knock knock(const std::string& path) {
  Knock result;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return result;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (path.front() == '@') address.sun_path[0] = '\0';
  const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return result;
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  const auto until = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return result;
    // A full queue: the server may take the next call soon.
    if (std::chrono::steady_clock::now() >= until) {
      result.answer = Knock::Answer::busy;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
    result.answer = Knock::Answer::foreign;
    result.owner = static_cast<uid_t>(-1);
  } else if (peer.uid != 0 && peer.uid != ::geteuid()) {
    result.answer = Knock::Answer::foreign;
    result.owner = peer.uid;
  } else {
    result.answer = Knock::Answer::listens;
  }
  result.socket = path;
  return result;
}

// The first of `paths` where anyone listens, tried in the client library's
// order: that one decides, since the library would wait there too, and a
// foreign or busy listener there is no display whatever lies behind it.
Knock knockInTurn(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    Knock found = knock(path);
    if (found.answer != Knock::Answer::silent) return found;
  }
  return {};
}

// The Wayland compositor's socket: WAYLAND_DISPLAY as a path, or as a name
// in XDG_RUNTIME_DIR, as the client library looks for it.
Knock waylandKnock(const platform::Environment& env, const std::string& display) {
  if (!display.empty() && display.front() == '/') return knock(display);
  const std::string runtime = valueOf(env, "XDG_RUNTIME_DIR");
  if (runtime.empty()) return {};
  return knock(runtime + "/" + display);
}

// An X display ":N", "unix:N" or "/path:N" on this machine: its socket,
// abstract or in /tmp/.X11-unix, tried in the X library's order. A display
// on another host is not probed and counts as listening.
Knock xKnock(const std::string& display) {
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return {};
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host.front() == '/') return knockInTurn({host, display});
  if (!host.empty() && host != "unix") return {Knock::Answer::listens, 0, ""};
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
  const std::string socket = "/tmp/.X11-unix/X" + number;
  return knockInTurn({"@" + socket, socket});
}

}  // namespace

DisplayChoice chooseDisplay(const platform::Environment& env) {
  const std::string wayland = valueOf(env, "WAYLAND_DISPLAY");
  const std::string x = valueOf(env, "DISPLAY");
  // A compositor that started us may hand over its connection instead.
  const bool handedOver = !valueOf(env, "WAYLAND_SOCKET").empty();
  const Knock waylandFound = handedOver || wayland.empty() ? Knock{} : waylandKnock(env, wayland);
  const Knock xFound = x.empty() ? Knock{} : xKnock(x);
  const bool waylandOk = handedOver || waylandFound.answer == Knock::Answer::listens;
  const bool xOk = xFound.answer == Knock::Answer::listens;

  const auto unanswered = [&](bool askX, bool askWayland) {
    const auto named = [](const char* variable, const std::string& value) {
      return value.empty() ? std::string(variable) + " (not set)"
                           : std::string(variable) + " \xE2\x80\x9C" +
                                 platform::text::escaped(value) + "\xE2\x80\x9D";
    };
    std::vector<std::string> silent, foreign;
    const auto sort = [&](bool ask, const Knock& found, const char* variable,
                          const std::string& value) {
      if (!ask) return;
      if (found.answer != Knock::Answer::foreign) {
        silent.push_back(named(variable, value));
        return;
      }
      const std::string who = found.owner == static_cast<uid_t>(-1)
                                  ? std::string("a user it does not name")
                                  : "user " + std::to_string(found.owner);
      foreign.push_back("the socket of " + named(variable, value) + ", " +
                        platform::text::escaped(found.socket) + ", belongs to " + who +
                        ", not to you or the system");
    };
    sort(askX, xFound, "DISPLAY", x);
    sort(askWayland, waylandFound, "WAYLAND_DISPLAY", wayland);
    std::string problem;
    if (!silent.empty()) problem = "no display server answers at ";
    for (std::size_t i = 0; i < silent.size(); ++i) problem += (i == 0 ? "" : " or ") + silent[i];
    for (const std::string& why : foreign) problem += (problem.empty() ? "" : "; ") + why;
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
