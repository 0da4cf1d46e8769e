#include "app/window/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace tessavin::app {

using platform::valueOf;

namespace {

// A real directory (no link), owned by us, that nobody else may enter.
bool privateFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && path.front() == '/' && ::lstat(path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The display as part of a file name: every byte that is not a letter, a
// digit, '-' or '.' becomes '_'.
std::string fileNamePart(const std::string& text) {
  std::string part;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.';
    part += plain ? c : '_';
  }
  return part;
}

// One name for each X display of this machine: ":N", ":N.0", "unix:N" and
// "unix:N.0" are the same screen ":N.0". Any other text stays as it is.
std::string sameXDisplay(const std::string& display) {
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return display;
  const std::string place = display.substr(colon + 1);
  const auto dot = place.find('.');
  const std::string number = place.substr(0, dot);
  const std::string screen = dot == std::string::npos ? "0" : place.substr(dot + 1);
  const auto digits = [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(number) || !digits(screen)) return display;
  return ":" + number + "." + screen;
}

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// Not inherited by whatever the process starts later.
platform::UniqueFd closedOnExec(int fd) {
  platform::UniqueFd owned(fd);
  if (owned.valid() && ::fcntl(owned.get(), F_SETFD, FD_CLOEXEC) != 0) owned.reset();
  return owned;
}

platform::UniqueFd unixSocket() { return closedOnExec(::socket(AF_UNIX, SOCK_STREAM, 0)); }

// Connects to a listener at `path` and waits for its answer: true once it
// has brought its window forward. `refused` tells that nobody listens there.
bool askRunning(const std::string& path, int patience, bool& refused) {
  refused = false;
  platform::UniqueFd fd = unixSocket();
  // Not waiting to connect: a start that has stopped taking calls, its queue
  // full of the calls of starts that gave up on it, would keep this one
  // waiting for good.
  if (!fd.valid() || ::fcntl(fd.get(), F_SETFL, O_NONBLOCK) != 0) return false;
  const sockaddr_un address = addressOf(path);
  if (platform::retryOnInterrupt([&] {
        return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
      }) != 0 &&
      errno != EINPROGRESS) {
    refused = errno == ECONNREFUSED || errno == ENOENT;
    return false;
  }
  pollfd ready{fd.get(), POLLIN, 0};
  if (platform::retryOnInterrupt([&] { return ::poll(&ready, 1, patience); }) != 1) return false;
  char answer = 0;
  return platform::retryOnInterrupt([&] { return ::read(fd.get(), &answer, 1); }) == 1;
}

// Takes the lock on `fd`, waiting at most `patience` milliseconds: a start
// stopped while it holds the lock must not hold up every start after it.
bool lockWithin(int fd, int patience) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(patience);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::string instanceSocketPath(const platform::Environment& env) {
  std::string folder = valueOf(env, "XDG_RUNTIME_DIR");
  if (!privateFolder(folder)) {
    std::string temporary = valueOf(env, "TMPDIR");
    if (temporary.empty() || temporary.front() != '/') temporary = "/tmp";
    folder = temporary + "/tessavin-browser-helper-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    if (!privateFolder(folder)) return {};
  }
  // One per display: a window on another display is another window.
  const std::string display = fileNamePart(valueOf(env, "WAYLAND_DISPLAY")) + "+" +
                              fileNamePart(sameXDisplay(valueOf(env, "DISPLAY")));
  std::string path = folder + "/tessavin-browser-helper." + display + ".socket";
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
  return path;
}

InstanceClaim claimInstance(const std::string& path, int patience) {
  InstanceClaim claim;
  if (path.empty() || path.size() >= sizeof(sockaddr_un{}.sun_path)) return claim;
  // Two starts at once: the second waits here until the first listens.
  platform::UniqueFd lock(
      ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid() || !lockWithin(lock.get(), patience)) return claim;

  bool refused = false;
  if (askRunning(path, patience, refused)) {
    claim.outcome = InstanceClaim::Outcome::handedOver;
    return claim;
  }
  if (!refused) return claim;  // someone there does not answer: do not take its place
  // Whatever is left at the path is a socket nobody listens on: replace it,
  // but nothing else.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode) || ::unlink(path.c_str()) != 0) return claim;
  }
  platform::UniqueFd listener = unixSocket();
  const sockaddr_un address = addressOf(path);
  if (!listener.valid() ||
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 8) != 0 || ::fcntl(listener.get(), F_SETFL, O_NONBLOCK) != 0)
    return claim;
  claim.outcome = InstanceClaim::Outcome::first;
  claim.listener = std::move(listener);
  claim.path = path;
  return claim;
}

InstanceServer::InstanceServer(InstanceClaim claim, std::function<bool()> bringForward,
                               QObject* parent)
    : QObject(parent),
      listener_(std::move(claim.listener)),
      path_(std::move(claim.path)),
      bringForward_(std::move(bringForward)) {
  if (!listener_.valid()) return;
  // A later start that gave up waiting may be gone by the time it is
  // answered: writing to it must not end the window. The window starts no
  // programs that would inherit the setting.
  std::signal(SIGPIPE, SIG_IGN);
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  notifier_ = new QSocketNotifier(listener_.get(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { answer(); });
}

InstanceServer::~InstanceServer() {
  if (!listener_.valid()) return;
  // Only our own socket: a later start may have replaced it meanwhile.
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
    ::unlink(path_.c_str());
}

void InstanceServer::answer() {
  for (;;) {
    platform::UniqueFd caller = closedOnExec(::accept(listener_.get(), nullptr, nullptr));
    if (!caller.valid()) return;                       // none waiting (EAGAIN), or it went away
    if (!bringForward_ || !bringForward_()) continue;  // closing it tells the caller
    // The caller waits for this one byte, which always fits the socket's
    // buffer. One that has gone meanwhile raises no SIGPIPE (see above).
    const char done = '\n';
    ssize_t ignored = ::write(caller.get(), &done, 1);
    (void)ignored;
  }
}

}  // namespace tessavin::app
