#include "app/window/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/window/local_socket.h"
#include "testing/temp_home.h"
#include "window_testing.h"

namespace tessavin::app {
namespace {

using Outcome = InstanceClaim::Outcome;
using tessavin::testing::TempDir;

// bind() or connect() `fd` to the socket at `path` by its name in its
// folder, as the product does: the whole path may not fit an address.
int reachByName(int fd, const std::string& path, bool bind) {
  const std::size_t slash = path.rfind('/');
  const platform::UniqueFd folder = openFolder(path.substr(0, slash));
  return inFolder(folder.get(), path.substr(slash + 1),
                  [&](const sockaddr* address, socklen_t size) {
                    return bind ? ::bind(fd, address, size) : ::connect(fd, address, size);
                  });
}

// A socket file at `path` that nobody listens on, as a killed start leaves.
void leaveStaleSocket(const std::string& path) {
  const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_EQ(reachByName(fd.get(), path, true), 0);
}

// What connect() answers for a full listening queue: EAGAIN on Linux,
// ECONNREFUSED on macOS. TESSAVIN_FULL_QUEUE_ANSWER names the one a run
// must see, so that a run meant to answer as macOS does proves it did.
bool fullQueueAnswer(int error) {
  const char* expected = std::getenv("TESSAVIN_FULL_QUEUE_ANSWER");
  if (expected != nullptr && std::string(expected) == "ECONNREFUSED") return error == ECONNREFUSED;
  return error == EAGAIN || error == ECONNREFUSED;
}

// claimInstance() from another thread while this one runs the event loop,
// as a second process would.
Outcome claimMeanwhile(const std::string& path, int patience = 5000) {
  std::atomic<bool> done = false;
  Outcome outcome = Outcome::alone;
  std::thread later([&] {
    outcome = claimInstance(path, patience).outcome;
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 2 * patience));
  later.join();
  return outcome;
}

TEST(SingleInstanceTest, ALaterStartHandsOverToTheRunningOne) {
  TempDir runtime;
  const std::string path = runtime / "window.socket";
  InstanceClaim first = claimInstance(path);
  ASSERT_EQ(first.outcome, Outcome::first);
  int broughtForward = 0;
  bool windowOpen = true;
  std::optional<InstanceServer> server;
  server.emplace(std::move(first), [&] {
    ++broughtForward;
    return windowOpen;
  });

  EXPECT_EQ(claimMeanwhile(path), Outcome::handedOver);
  EXPECT_EQ(claimMeanwhile(path), Outcome::handedOver);
  EXPECT_EQ(broughtForward, 2);
  // With its last window gone, the running app is ending: the later start
  // opens its own window at once.
  windowOpen = false;
  EXPECT_EQ(claimMeanwhile(path), Outcome::alone);

  // Gone, it leaves no socket, and the next start is the first again.
  server.reset();
  EXPECT_FALSE(tessavin::testing::exists(path));
  EXPECT_EQ(claimInstance(path).outcome, Outcome::first);
}

// macOS's $TMPDIR is about 50 bytes, and a socket address holds 104: the
// whole path need not fit, and a later start still finds the running one.
TEST(SingleInstanceTest, ALongTemporaryFolderStillHasOneWindow) {
  TempDir outer;
  // 60 bytes, or more when the test's own folder is longer.
  std::string temporary = outer / "t";
  if (temporary.size() < 60) temporary.append(60 - temporary.size(), 't');
  ASSERT_EQ(::mkdir(temporary.c_str(), 0700), 0);
  const std::string path = instanceSocketPath({{"TMPDIR", temporary}, {"DISPLAY", ":5"}});
  ASSERT_EQ(path.substr(0, temporary.size() + 1), temporary + "/") << path;
  ASSERT_GT(path.size(), sizeof(sockaddr_un{}.sun_path)) << "longer than an address holds";

  InstanceClaim first = claimInstance(path);
  ASSERT_EQ(first.outcome, Outcome::first);
  const InstanceServer server(std::move(first), [] { return true; });
  EXPECT_EQ(claimMeanwhile(path), Outcome::handedOver);
}

// A later start's launcher tokens reach the running start with the request;
// one that is not a single line of text is not sent.
TEST(SingleInstanceTest, TheLaterStartsActivationTokensArrive) {
  TempDir runtime;
  const std::string path = runtime / "window.socket";
  InstanceClaim first = claimInstance(path);
  ASSERT_EQ(first.outcome, Outcome::first);
  std::vector<Activation> arrived;
  InstanceServer server(std::move(first), [&](const Activation& activation) {
    arrived.push_back(activation);
    return true;
  });
  const Activation sent[] = {
      {"wayland-token_1", "launcher-42_TIME1234"},
      {"", "only-x11_TIME5"},
      {"has\na line feed", ""},
      {},
  };
  for (const Activation& activation : sent) {
    std::atomic<bool> done = false;
    std::thread later([&] {
      EXPECT_EQ(claimInstance(path, 5000, activation).outcome, Outcome::handedOver);
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    later.join();
  }
  EXPECT_EQ(arrived,
            (std::vector<Activation>{
                {"wayland-token_1", "launcher-42_TIME1234"}, {"", "only-x11_TIME5"}, {}, {}}));
}

// A later start that gave up waiting has gone by the time the running one
// answers it: the running one lives on (the answer raises no SIGPIPE).
TEST(SingleInstanceTest, ACallerThatLeftEarlyHarmsNobody) {
  TempDir runtime;
  const std::string path = runtime / "window.socket";
  InstanceClaim first = claimInstance(path);
  ASSERT_EQ(first.outcome, Outcome::first);
  int broughtForward = 0;
  InstanceServer server(std::move(first), [&] {
    ++broughtForward;
    return true;
  });
  const int caller = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(reachByName(caller, path, false), 0);
  ::close(caller);
  EXPECT_TRUE(QTest::qWaitFor([&] { return broughtForward == 1; }, 10000));
  EXPECT_EQ(claimMeanwhile(path), Outcome::handedOver) << "and still answers";
}

// Later starts that connect and say nothing (stopped, or up to no good)
// hold up no real start behind them: it hands over within its usual
// patience, tokens and all, and the silent ones still get their answer.
TEST(SingleInstanceTest, SilentCallersHoldUpNoLaterStart) {
  TempDir runtime;
  const std::string path = runtime / "window.socket";
  InstanceClaim first = claimInstance(path);
  ASSERT_EQ(first.outcome, Outcome::first);
  std::vector<Activation> arrived;
  InstanceServer server(std::move(first), [&](const Activation& activation) {
    arrived.push_back(activation);
    return true;
  });
  // Callers that came first fill the listening queue before the running
  // start takes any call: the real start finds it full, and waits its turn
  // rather than taking the running start for gone.
  std::vector<platform::UniqueFd> silent;
  for (;;) {
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_EQ(::fcntl(fd.get(), F_SETFL, O_NONBLOCK), 0);
    if (reachByName(fd.get(), path, false) != 0) {
      ASSERT_TRUE(fullQueueAnswer(errno)) << "the queue is full: " << std::strerror(errno);
      break;
    }
    silent.push_back(std::move(fd));
    ASSERT_LT(silent.size(), 1000u);
  }
  const std::size_t kSilent = silent.size();
  std::atomic<bool> done = false;
  Outcome outcome = Outcome::alone;
  std::thread starts([&] {
    outcome = claimInstance(path, 5000, {"real-start", ""}).outcome;
    done = true;
  });
  // The running start is busy a while before it takes the next call, and
  // the queue stays full meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
  starts.join();
  ASSERT_EQ(silent.size(), kSilent);
  EXPECT_EQ(outcome, Outcome::handedOver);
  EXPECT_TRUE(tessavin::testing::exists(path)) << "the busy start keeps its socket";
  EXPECT_NE(std::find(arrived.begin(), arrived.end(), Activation{"real-start", ""}), arrived.end());

  const auto answered = [&] {
    return std::all_of(silent.begin(), silent.end(), [](const platform::UniqueFd& fd) {
      pollfd ready{fd.get(), POLLIN, 0};
      return ::poll(&ready, 1, 0) == 1;
    });
  };
  EXPECT_TRUE(QTest::qWaitFor(answered, 60000)) << "each silent caller is answered too";
}

TEST(SingleInstanceTest, WhatLiesAtThePathDecides) {
  struct Row {
    const char* name;
    std::function<void(const std::string&)> leave;
    Outcome outcome;
    std::string file = "window.socket";
  };
  const Row table[] = {
      {"nothing", [](const std::string&) {}, Outcome::first},
      {"a stale socket of a killed start", leaveStaleSocket, Outcome::first},
      {"a file that is not a socket",
       [](const std::string& path) { tessavin::testing::writeFile(path, "mine"); }, Outcome::alone},
      {"no path (no private folder)", nullptr, Outcome::alone},
      {"a file name too long for a socket address", [](const std::string&) {}, Outcome::alone,
       std::string(110, 's')},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    TempDir runtime;
    const std::string path = row.leave ? runtime / row.file : "";
    if (row.leave) row.leave(path);
    const InstanceClaim claim = claimInstance(path);
    EXPECT_EQ(claim.outcome, row.outcome);
    EXPECT_EQ(claim.listener.valid(), row.outcome == Outcome::first);
    if (row.outcome == Outcome::alone && row.leave && tessavin::testing::exists(path)) {
      EXPECT_EQ(tessavin::testing::readFile(path), "mine") << "left alone";
    }
  }
}

// Other starts that hold a later one up: the later one must still get on
// with its own window in bounded time. Each row sets up the hold-up and
// returns what undoes it, so that a start that does hang can be freed.
TEST(SingleInstanceTest, NoOtherStartHoldsALaterOneUp) {
  struct Row {
    const char* name;
    std::function<std::function<void()>(const std::string& path)> holdUp;
    int starts;  // later starts, one after the other
  };
  const Row table[] = {
      {"a start stopped while it holds the lock",
       [](const std::string& path) -> std::function<void()> {
         auto lock = std::make_shared<platform::UniqueFd>(
             ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
         EXPECT_EQ(::flock(lock->get(), LOCK_EX), 0);
         return [lock] { lock->reset(); };
       },
       1},
      // Every start that gave up leaves its connection queued, until the
      // queue is full and connecting waits for room.
      {"a running start that accepts nobody",
       [](const std::string& path) -> std::function<void()> {
         auto hung = std::make_shared<InstanceClaim>(claimInstance(path));
         EXPECT_EQ(hung->outcome, Outcome::first);
         return [hung] { hung->listener.reset(); };
       },
       20},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    TempDir runtime;
    const std::string path = runtime / "window.socket";
    const std::function<void()> release = row.holdUp(path);
    std::atomic<int> alone = 0;
    std::atomic<bool> done = false;
    std::thread later([&] {
      for (int start = 0; start < row.starts; ++start)
        if (claimInstance(path, 50).outcome == Outcome::alone) ++alone;
      done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done) << "a later start hung";
    release();
    later.join();
    EXPECT_EQ(alone, row.starts);
  }
}

TEST(SingleInstanceTest, ARunningStartThatDoesNotAnswerIsNotReplaced) {
  TempDir runtime;
  const std::string path = runtime / "window.socket";
  InstanceClaim hung = claimInstance(path);  // listens, never answers
  ASSERT_EQ(hung.outcome, Outcome::first);
  EXPECT_EQ(claimInstance(path, 200).outcome, Outcome::alone);
  EXPECT_TRUE(tessavin::testing::exists(path)) << "its socket stays";
}

// A start that cannot reach the running one's socket (a system without
// /proc/self/fd, whose way through /proc ends in ENOENT; a refusal while its
// owner lives, as a full queue gives on some systems) opens its own window
// and leaves the socket be: the next start still finds the running one.
TEST(SingleInstanceTest, AStartThatCannotReachTheSocketLeavesItToItsOwner) {
  TempDir runtime;
  const std::string path = runtime / "window.socket";
  InstanceClaim first = claimInstance(path);
  ASSERT_EQ(first.outcome, Outcome::first);
  const InstanceServer server(std::move(first), [] { return true; });
  struct Row {
    const char* name;
    int error;  // what every bind and connect through the folder fails with
  };
  const Row table[] = {
      {"the way to the folder missing", ENOENT},
      {"the way through the folder refused", EACCES},
      {"refused although its owner lives", ECONNREFUSED},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    const FolderReach unreachable = [&](int, const std::string&, const SocketCall&) {
      errno = row.error;
      return -1;
    };
    // A refusal while the owner lives is waited on, so a short patience.
    EXPECT_EQ(claimInstance(path, 300, {}, unreachable).outcome, Outcome::alone);
    EXPECT_TRUE(tessavin::testing::exists(path)) << "its socket stays";
    EXPECT_EQ(claimMeanwhile(path), Outcome::handedOver) << "and the running start still answers";
  }
}

TEST(SingleInstanceTest, TheSocketLiesInAFolderOnlyTheUserMayEnter) {
  TempDir temporary;
  const std::string uid = std::to_string(::geteuid());
  const std::string fallback = temporary / ("tessavin-browser-helper-" + uid);
  struct Row {
    const char* name;
    mode_t runtimeMode;   // 0: XDG_RUNTIME_DIR not set
    mode_t fallbackMode;  // 0: not there before
    std::string folder;   // where the socket goes; empty: nowhere
  };
  const Row table[] = {
      {"the session's runtime folder", 0700, 0, "runtime"},
      {"a runtime folder others may enter", 0755, 0, fallback},
      {"no runtime folder", 0, 0, fallback},
      {"our fallback folder from before", 0, 0700, fallback},
      {"a fallback folder others may write to", 0, 0777, ""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    TempDir runtime;
    ::rmdir(fallback.c_str());
    if (row.fallbackMode != 0) {
      ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
      ASSERT_EQ(::chmod(fallback.c_str(), row.fallbackMode), 0);
    }
    platform::Environment env = {{"TMPDIR", temporary.path()}, {"DISPLAY", ":5"}};
    if (row.runtimeMode != 0) {
      ASSERT_EQ(::chmod(runtime.path().c_str(), row.runtimeMode), 0);
      env["XDG_RUNTIME_DIR"] = runtime.path();
    }
    const std::string path = instanceSocketPath(env);
    const std::string folder = row.folder == "runtime" ? runtime.path() : row.folder;
    if (folder.empty()) {
      EXPECT_EQ(path, "");
    } else {
      EXPECT_EQ(path.substr(0, folder.size() + 1), folder + "/") << path;
      struct stat info {};
      ASSERT_EQ(::stat(folder.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
  }
  ::rmdir(fallback.c_str());

  // Each display has its own window.
  TempDir runtime;
  const auto pathFor = [&](const char* display) {
    return instanceSocketPath({{"XDG_RUNTIME_DIR", runtime.path()}, {"DISPLAY", display}});
  };
  EXPECT_NE(pathFor(":0"), pathFor(":1"));
  EXPECT_NE(pathFor(":1"), pathFor(":1.1"));
  EXPECT_NE(pathFor(":1"), pathFor("far.example:1"));
  for (const char* same : {":1.0", "unix:1", "unix:1.0"})
    EXPECT_EQ(pathFor(same), pathFor(":1")) << same << " is the same screen";
  EXPECT_EQ(pathFor("../../x"), runtime / "tessavin-browser-helper.+.._.._x.socket")
      << "the display never leaves the folder";
}

}  // namespace
}  // namespace tessavin::app
