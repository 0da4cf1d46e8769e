// One running window app per user and display. The first start listens on
// a Unix socket in a folder only the user can enter; a later start on the
// same display connects to it, the first brings its window forward and
// answers, and the later one ends with status 0.
//
// The socket lies in $XDG_RUNTIME_DIR, the folder the session gives each
// user for exactly this (private, on a tmpfs, emptied at logout). Without
// it, in a private folder of our own in the temporary folder. A folder that
// is not a real directory owned by the user and closed to everyone else is
// never used: then each start opens its own window, as if alone.
#ifndef TESSAVIN_APP_SINGLE_INSTANCE_H
#define TESSAVIN_APP_SINGLE_INSTANCE_H

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <string>

#include "app/window/local_socket.h"
#include "connector/platform/environment.h"
#include "connector/platform/io.h"

namespace tessavin::app {

// The socket's path for the user and display in `env` ($XDG_RUNTIME_DIR,
// else "<$TMPDIR or /tmp>/tessavin-browser-helper-<uid>", made when
// missing), or empty when no folder can be trusted. The path may be longer
// than a socket address holds (macOS's $TMPDIR alone is about half of it).
std::string instanceSocketPath(const platform::Environment& env);

// What a start hands the running one so that its window may come forward:
// the launcher's tokens, from XDG_ACTIVATION_TOKEN (Wayland) and
// DESKTOP_STARTUP_ID (X11); either may be empty.
struct Activation {
  std::string token;
  std::string startupId;

  // From the process environment.
  static Activation fromEnvironment();
  bool operator==(const Activation&) const = default;
};

struct InstanceClaim {
  enum class Outcome {
    first,       // this start listens: `listener` is the socket
    handedOver,  // a running start has brought its window forward
    alone,       // neither: open a window without listening
  };
  Outcome outcome = Outcome::alone;
  platform::UniqueFd listener;
  // With `listener`: the lock on "<path>.owner", held for as long as the
  // socket is served, so that a later start knows its owner lives.
  platform::UniqueFd owner;
  std::string path;
};

// How a claim binds and connects a socket by its name in the held folder:
// inFolder(), or in tests one that cannot reach the folder.
using FolderReach = std::function<int(int folder, const std::string& name, const SocketCall& call)>;

// Asks the start listening at `path` to bring its window forward, or
// becomes that start. Whether a listening start lives is told by its lock
// on "<path>.owner", held for its whole life and let go by the system when
// it is killed, never by what connect() answers (a full queue is refused
// on macOS as a socket nobody listens on is). So a socket is replaced only
// when it does not take the call and that lock can be taken at once; while
// its owner lives, a refused or full socket is tried again until
// `patience` is over. A socket this start cannot reach (no /proc, the way
// through the folder refused) is left alone, and the start opens its own
// window. Starts racing each other are put in turn by a lock file beside
// the socket. A running start that does not answer within `patience`
// milliseconds, or a start that holds the lock that long, counts as gone:
// the caller opens its own window. The socket is reached by its name in
// its folder, so a long folder path is no hindrance; a file name too long
// for a socket address gets a window of its own. `activation` goes to the
// running start with the request.
InstanceClaim claimInstance(const std::string& path, int patience = 5000,
                            const Activation& activation = {}, const FolderReach& reach = inFolder);

// The first start's side: answers every later start on the event loop by
// calling `bringForward`, then telling it so; when that finds no window to
// bring (the app is ending), it tells nothing and the later start opens
// its own. Callers are heard side by side, each for at most a second: one
// that says nothing holds up no caller after it. Removes the socket when
// it goes, if the socket there is still its own. A listening server makes
// the process ignore SIGPIPE, so that a later start that has gone before
// its answer cannot end it.
class InstanceServer : public QObject {
  Q_OBJECT

 public:
  // `bringForward` gets the later start's activation.
  InstanceServer(InstanceClaim claim, std::function<bool(const Activation&)> bringForward,
                 QObject* parent = nullptr);
  InstanceServer(InstanceClaim claim, const std::function<bool()>& bringForward,
                 QObject* parent = nullptr)
      : InstanceServer(
            std::move(claim), [bringForward](const Activation&) { return bringForward(); },
            parent) {}
  ~InstanceServer() override;

 private:
  class Caller;

  // Takes every waiting caller, up to the most heard at once.
  void acceptCallers();
  // Brings the window forward for a caller that has been heard, and tells
  // it so on `caller`.
  void answer(int caller, const Activation& activation);

  platform::UniqueFd listener_;
  platform::UniqueFd owner_;  // let go after the socket is removed
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::function<bool(const Activation&)> bringForward_;
  QSocketNotifier* notifier_ = nullptr;
  int callers_ = 0;  // being heard
};

}  // namespace tessavin::app

#endif
