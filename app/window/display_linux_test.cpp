#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/window/display.h"
#include "connector/platform/io.h"
#include "testing/temp_home.h"

namespace tessavin::app {
namespace {

using tessavin::testing::TempDir;

// A listening Unix socket at `path`; a leading '@' puts it in the abstract
// namespace, where an X server keeps its own, so no shared folder is touched.
class Listener {
 public:
  explicit Listener(const std::string& path, int queue = 8)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (path.front() == '@') address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
          ::listen(fd_, queue) == 0;
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

TEST(ChooseDisplayTest, TakesTheDisplayThatAnswers) {
  TempDir runtime;
  Listener compositor(runtime / "wayland-test");
  ASSERT_TRUE(compositor.ok());
  // A display number far above any a machine runs, of this process alone.
  const std::string number = std::to_string(60000 + ::getpid() % 5000);
  Listener xServer("@/tmp/.X11-unix/X" + number);
  ASSERT_TRUE(xServer.ok());
  const std::string x = ":" + number;
  const std::string silent = ":" + std::to_string(60000 + (::getpid() + 1) % 5000);

  struct Row {
    const char* name;
    platform::Environment env;
    std::string platform;  // chosen, or empty for the toolkit's own choice
    bool opens;
  };
  const std::string run = runtime.path();
  const std::vector<Row> table = {
      {"nothing set", {}, "", false},
      {"X answers", {{"DISPLAY", x}}, "xcb", true},
      {"X with a screen number", {{"DISPLAY", x + ".0"}}, "xcb", true},
      {"X over unix:", {{"DISPLAY", "unix" + x}}, "xcb", true},
      {"X silent", {{"DISPLAY", silent}}, "", false},
      {"X on another host is not probed", {{"DISPLAY", "far.example:0"}}, "xcb", true},
      {"X nonsense", {{"DISPLAY", "no-colon"}}, "", false},
      {"Wayland answers",
       {{"WAYLAND_DISPLAY", "wayland-test"}, {"XDG_RUNTIME_DIR", run}},
       "wayland",
       true},
      {"Wayland by full path", {{"WAYLAND_DISPLAY", runtime / "wayland-test"}}, "wayland", true},
      {"Wayland without a runtime folder", {{"WAYLAND_DISPLAY", "wayland-test"}}, "", false},
      {"Wayland silent, X answers",
       {{"WAYLAND_DISPLAY", "wayland-none"}, {"XDG_RUNTIME_DIR", run}, {"DISPLAY", x}},
       "xcb",
       true},
      {"Wayland answers, X silent",
       {{"WAYLAND_DISPLAY", "wayland-test"}, {"XDG_RUNTIME_DIR", run}, {"DISPLAY", silent}},
       "wayland",
       true},
      {"both answer: the toolkit chooses",
       {{"WAYLAND_DISPLAY", "wayland-test"}, {"XDG_RUNTIME_DIR", run}, {"DISPLAY", x}},
       "",
       true},
      {"a connection handed over", {{"WAYLAND_SOCKET", "5"}}, "wayland", true},
      {"platform named: offscreen needs no display", {{"QT_QPA_PLATFORM", "offscreen"}}, "", true},
      {"platform named: its display answers",
       {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x}},
       "",
       true},
      {"platform named: its display silent, the other answers",
       {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", x}},
       "",
       false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    const DisplayChoice choice = chooseDisplay(row.env);
    EXPECT_EQ(choice.problem.empty(), row.opens) << choice.problem;
    if (row.opens) {
      EXPECT_EQ(choice.platform, row.platform);
    }
  }
}

TEST(ChooseDisplayTest, SaysWhichDisplaysWereTried) {
  EXPECT_EQ(noDisplayLine(chooseDisplay({}).problem),
            "Tessavin Browser Helper: there is no display to open the window on (DISPLAY and "
            "WAYLAND_DISPLAY "
            "are not set). Use --connect, --disconnect or --status.\n");
  TempDir runtime;
  EXPECT_EQ(
      chooseDisplay({{"DISPLAY", "no-colon"},
                     {"WAYLAND_DISPLAY", "w\xFF"},
                     {"XDG_RUNTIME_DIR", runtime.path()}})
          .problem,
      "no display server answers at DISPLAY \xE2\x80\x9Cno-colon\xE2\x80\x9D or WAYLAND_DISPLAY "
      "\xE2\x80\x9Cw\xEF\xBF\xBD\xE2\x80\x9D");
  EXPECT_EQ(chooseDisplay({{"DISPLAY", "x\n\x1B[2J"}}).problem,
            "no display server answers at DISPLAY \xE2\x80\x9Cx\\n\\u{1B}[2J\xE2\x80\x9D")
      << "the variable's text stays on the line and sends the terminal nothing";
  EXPECT_EQ(noDisplayLine("w\xFF"),
            "Tessavin Browser Helper: there is no display to open the window on (w\xEF\xBF\xBD). "
            "Use --connect, "
            "--disconnect or --status.\n")
      << "the line is valid UTF-8 whatever the variables hold";
}

// A display number far above any a machine runs, of this process alone.
std::string unusedDisplay(int offset) {
  return std::to_string(61000 + (::getpid() + offset) % 4000);
}

// Another user may take the abstract name of a display whose server is
// gone or listens on its file only, and pass our window on to a server of
// their own: the X library would connect there, so the window does not
// open at all.
TEST(ChooseDisplayTest, AnotherUsersListenerIsNoDisplay) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "only root can listen as another user";
  const std::string number = unusedDisplay(2);
  const std::string name = "@/tmp/.X11-unix/X" + number;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the listener, as nobody, until it is killed.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(1);
    Listener foreign(name);
    const char done = foreign.ok() ? '1' : '0';
    if (::write(ready[1], &done, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char listening = 0;
  EXPECT_EQ(::read(ready[0], &listening, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(listening, '1');
  const DisplayChoice choice = chooseDisplay({{"DISPLAY", ":" + number}});
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(choice.problem, "the socket of DISPLAY \xE2\x80\x9C:" + number + "\xE2\x80\x9D, " +
                                name + ", belongs to user " + std::to_string(nobody->pw_uid) +
                                ", not to you or the system");

  Listener ours(name);
  ASSERT_TRUE(ours.ok());
  EXPECT_EQ(chooseDisplay({{"DISPLAY", ":" + number}}).platform, "xcb") << "our own listener";
}

// Fills the queue of the listener at `path` ('@': abstract) with calls it
// never takes; they wait as long as the answer lives.
std::vector<tessavin::platform::UniqueFd> fillQueue(const std::string& path) {
  std::vector<tessavin::platform::UniqueFd> queued;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (path.front() == '@') address.sun_path[0] = '\0';
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  for (;;) {
    tessavin::platform::UniqueFd caller(
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (::connect(caller.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
      EXPECT_EQ(errno, EAGAIN) << "the queue is full";
      return queued;
    }
    queued.push_back(std::move(caller));
    if (queued.size() > 1000) {
      ADD_FAILURE() << "the queue never fills";
      return queued;
    }
  }
}

// A listener that takes no calls, its queue full, holds up no start; nor is
// the socket behind it taken instead, since the X library would wait at the
// first.
TEST(ChooseDisplayTest, AListenerThatTakesNoCallsHoldsNothingUp) {
  TempDir dir;
  const std::string abstract = "@/tmp/.X11-unix/X" + unusedDisplay(3);
  const std::string first = dir / "x", second = dir / "x:0";
  Listener stuckAbstract(abstract, 0), stuck(first, 0), behind(second);
  ASSERT_TRUE(stuckAbstract.ok() && stuck.ok() && behind.ok());
  const auto held = fillQueue(abstract), heldToo = fillQueue(first);
  for (const std::string& display : {":" + abstract.substr(abstract.rfind('X') + 1), second}) {
    SCOPED_TRACE(display);
    // On a thread, so that a check that waits for good fails here instead
    // of holding the test.
    auto answer = std::make_shared<std::promise<DisplayChoice>>();
    std::future<DisplayChoice> choice = answer->get_future();
    std::thread([answer, display] {
      answer->set_value(chooseDisplay({{"DISPLAY", display}}));
    }).detach();
    ASSERT_EQ(choice.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(choice.get().problem,
              "no display server answers at DISPLAY \xE2\x80\x9C" + display + "\xE2\x80\x9D");
  }
}

}  // namespace
}  // namespace tessavin::app
