#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/window/display.h"
#include "testing/temp_home.h"

namespace tessavin::app {
namespace {

using tessavin::testing::TempDir;

// A listening Unix socket at `path`; a leading '@' puts it in the abstract
// namespace, where an X server keeps its own, so no shared folder is touched.
class Listener {
 public:
  explicit Listener(const std::string& path)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (path.front() == '@') address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
          ::listen(fd_, 8) == 0;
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
      "\xE2\x80\x9Cw\xFF\xE2\x80\x9D");
  EXPECT_EQ(noDisplayLine("w\xFF"),
            "Tessavin Browser Helper: there is no display to open the window on (w\xEF\xBF\xBD). "
            "Use --connect, "
            "--disconnect or --status.\n")
      << "the line is valid UTF-8 whatever the variables hold";
}

}  // namespace
}  // namespace tessavin::app
