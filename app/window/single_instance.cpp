#include "app/window/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include "app/window/local_socket.h"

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

// Not inherited by whatever the process starts later.
platform::UniqueFd closedOnExec(int fd) {
  platform::UniqueFd owned(fd);
  if (owned.valid() && ::fcntl(owned.get(), F_SETFD, FD_CLOEXEC) != 0) owned.reset();
  return owned;
}

platform::UniqueFd unixSocket() { return closedOnExec(::socket(AF_UNIX, SOCK_STREAM, 0)); }

// The request: one "NAME=value" line for each token there is, then the end
// of the stream.
constexpr std::size_t kLongestRequest = 4096;
constexpr const char* kTokenName = "XDG_ACTIVATION_TOKEN";
constexpr const char* kStartupName = "DESKTOP_STARTUP_ID";

std::string requestOf(const Activation& activation) {
  std::string request;
  for (const auto& [name, value] :
       {std::pair{kTokenName, &activation.token}, std::pair{kStartupName, &activation.startupId}}) {
    // A token is one line of printable text, or it is not sent.
    const bool plain = std::all_of(value->begin(), value->end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
    if (!value->empty() && plain) request += std::string(name) + "=" + *value + "\n";
  }
  return request.size() <= kLongestRequest ? request : std::string();
}

Activation activationOf(const std::string& request) {
  Activation activation;
  std::size_t start = 0;
  while (start < request.size()) {
    std::size_t end = request.find('\n', start);
    if (end == std::string::npos) break;  // cut short: not a whole line
    const std::string line = request.substr(start, end - start);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) {
      const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
      if (name == kTokenName) activation.token = value;
      if (name == kStartupName) activation.startupId = value;
    }
    start = end + 1;
  }
  return activation;
}

// What a later start found at the socket's path.
enum class Running {
  answered,  // a running start has brought its window forward
  vacant,    // nobody listens, and `owner` is now locked by this start
  unknown,   // someone may: it did not answer, or the socket was out of reach
};

// Whether the start that listened at the path has ended: its lock on
// `owner`, held for as long as it lives, is free. Then this start holds it.
bool ownerGone(int owner) { return ::flock(owner, LOCK_EX | LOCK_NB) == 0; }

// Connects to a listener at `name` in `folder` (the socket at `path`),
// hands it `request` and waits for its answer. What connect() answers
// never proves the listener gone by itself: Linux answers a full queue
// with EAGAIN, but macOS with ECONNREFUSED, just as for a socket nobody
// listens on. Only the owner lock tells the two apart.
Running askRunning(int folder, const std::string& name, const std::string& path, int owner,
                   int patience, const std::string& request, const FolderReach& reach) {
  // Not waiting in connect itself: a start that has stopped taking calls,
  // its queue full of the calls of starts that gave up on it, would keep
  // this one waiting for good. A full queue of a start that lives is tried
  // again until `patience` is over, since a running start busy with other
  // callers empties it soon.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(patience);
  platform::UniqueFd fd;
  for (;;) {
    fd = unixSocket();
    if (!fd.valid() || ::fcntl(fd.get(), F_SETFL, O_NONBLOCK) != 0) return Running::unknown;
    const int connected = platform::retryOnInterrupt([&] {
      return reach(folder, name, [&](const sockaddr* address, socklen_t size) {
        return ::connect(fd.get(), address, size);
      });
    });
    if (connected == 0 || errno == EINPROGRESS) break;
    if (errno == ECONNREFUSED || errno == EAGAIN) {
      if (ownerGone(owner)) return Running::vacant;
      if (Clock::now() >= until) return Running::unknown;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // ENOENT from the way through /proc says nothing of the socket itself:
    // only a path with nothing at it is free.
    struct stat info {};
    const bool nothingThere =
        errno == ENOENT && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
    return nothingThere && ownerGone(owner) ? Running::vacant : Running::unknown;
  }
  // The request fits the socket's buffer: once connected, it goes at once.
  pollfd writable{fd.get(), POLLOUT, 0};
  if (platform::retryOnInterrupt([&] { return ::poll(&writable, 1, patience); }) != 1 ||
      platform::writeAll(fd.get(), request) != 0 || ::shutdown(fd.get(), SHUT_WR) != 0)
    return Running::unknown;
  pollfd ready{fd.get(), POLLIN, 0};
  if (platform::retryOnInterrupt([&] { return ::poll(&ready, 1, patience); }) != 1)
    return Running::unknown;
  char answer = 0;
  return platform::retryOnInterrupt([&] { return ::read(fd.get(), &answer, 1); }) == 1
             ? Running::answered
             : Running::unknown;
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
  return folder + "/tessavin-browser-helper." + display + ".socket";
}

Activation Activation::fromEnvironment() {
  static constexpr std::array<const char*, 2> kNames = {kTokenName, kStartupName};
  const platform::Environment env = platform::processEnvironment(kNames);
  return {valueOf(env, kTokenName), valueOf(env, kStartupName)};
}

InstanceClaim claimInstance(const std::string& path, int patience, const Activation& activation,
                            const FolderReach& reach) {
  InstanceClaim claim;
  // The socket is bound and reached by its name in the folder held open,
  // since the whole path may be longer than a socket address holds.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return claim;
  const std::string name = path.substr(slash + 1);
  const platform::UniqueFd folder = openFolder(slash == 0 ? "/" : path.substr(0, slash));
  if (!folder.valid()) return claim;
  // Two starts at once: the second waits here until the first listens.
  platform::UniqueFd lock(
      ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid() || !lockWithin(lock.get(), patience)) return claim;

  // The listening start holds this lock until it ends, and the system lets
  // it go when the start is killed.
  platform::UniqueFd owner(
      ::open((path + ".owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!owner.valid()) return claim;

  switch (
      askRunning(folder.get(), name, path, owner.get(), patience, requestOf(activation), reach)) {
    case Running::answered:
      claim.outcome = InstanceClaim::Outcome::handedOver;
      return claim;
    case Running::unknown:
      return claim;  // someone there may not answer: do not take its place
    case Running::vacant:
      break;
  }
  // Whatever is left at the path is a socket nobody listens on: replace it,
  // but nothing else.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode) || ::unlink(path.c_str()) != 0) return claim;
  }
  platform::UniqueFd listener = unixSocket();
  if (!listener.valid() ||
      reach(folder.get(), name,
            [&](const sockaddr* address, socklen_t size) {
              return ::bind(listener.get(), address, size);
            }) != 0 ||
      ::listen(listener.get(), 8) != 0 || ::fcntl(listener.get(), F_SETFL, O_NONBLOCK) != 0)
    return claim;
  claim.outcome = InstanceClaim::Outcome::first;
  claim.listener = std::move(listener);
  claim.owner = std::move(owner);
  claim.path = path;
  return claim;
}

namespace {

// A caller sends its request at once; one that does not still gets an
// answer, without tokens, within a moment.
constexpr int kRequestPatience = 1000;
// Callers heard at once; the rest wait in the listening queue meanwhile,
// so that a flood of callers cannot take every descriptor the window has.
constexpr int kMostCallers = 32;

}  // namespace

// One later start being heard: its request is read as it comes, on the
// event loop beside every other caller's, until the caller ends its side,
// sends more than the longest request or runs out of patience. Then it is
// answered and goes.
class InstanceServer::Caller : public QObject {
 public:
  Caller(platform::UniqueFd fd, InstanceServer* server)
      : QObject(server), fd_(std::move(fd)), server_(server) {
    notifier_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSome(); });
    QTimer::singleShot(kRequestPatience, this, [this] { finish(); });
  }

 private:
  void readSome() {
    char buffer[512];
    for (;;) {
      const ssize_t n =
          platform::retryOnInterrupt([&] { return ::read(fd_.get(), buffer, sizeof buffer); });
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more to come
      if (n <= 0) return finish();  // the end of the request, or a caller gone
      request_.append(buffer, static_cast<std::size_t>(n));
      if (request_.size() > kLongestRequest) return finish();
    }
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    notifier_->setEnabled(false);
    server_->answer(fd_.get(), activationOf(request_));
    deleteLater();
  }

  platform::UniqueFd fd_;
  InstanceServer* server_;
  QSocketNotifier* notifier_ = nullptr;
  std::string request_;
  bool finished_ = false;
};

InstanceServer::InstanceServer(InstanceClaim claim,
                               std::function<bool(const Activation&)> bringForward, QObject* parent)
    : QObject(parent),
      listener_(std::move(claim.listener)),
      owner_(std::move(claim.owner)),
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
  connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptCallers(); });
}

InstanceServer::~InstanceServer() {
  if (!listener_.valid()) return;
  // Only our own socket: a later start may have replaced it meanwhile.
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
    ::unlink(path_.c_str());
}

void InstanceServer::acceptCallers() {
  while (callers_ < kMostCallers) {
    platform::UniqueFd caller = closedOnExec(::accept(listener_.get(), nullptr, nullptr));
    if (!caller.valid()) return;  // none waiting (EAGAIN), or it went away
    // Read as its bytes come, never waited on: a silent caller holds up
    // nobody behind it.
    if (::fcntl(caller.get(), F_SETFL, O_NONBLOCK) != 0) continue;
    ++callers_;
    new Caller(std::move(caller), this);
  }
  notifier_->setEnabled(false);  // until a caller has been answered
}

void InstanceServer::answer(int caller, const Activation& activation) {
  --callers_;
  notifier_->setEnabled(true);
  if (!bringForward_ || !bringForward_(activation)) return;  // closing it tells the caller
  // The caller waits for this one byte, which always fits the socket's
  // buffer. One that has gone meanwhile raises no SIGPIPE (see above).
  const char done = '\n';
  ssize_t ignored = ::write(caller, &done, 1);
  (void)ignored;
}

}  // namespace tessavin::app
