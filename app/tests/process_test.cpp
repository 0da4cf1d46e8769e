// The real program in the built bundle, started as the desktop would start
// it, on a private X server: it shows its window, keeps running while the
// window is open, and ends with status 0 when the window is closed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "connector/connector.h"
#include "connector/testing/child_process.h"
#include "connector/testing/temp_home.h"

extern char** environ;

namespace tessavin {
namespace {

namespace fs = std::filesystem;
using testing::browser;
using testing::TempDir;
using testing::TempHome;

const std::string kBundle = TESSAVIN_BUNDLE_DIR;
const std::string kProgram = kBundle + "/Contents/MacOS/Tessavin Browser Helper";
const std::string kOtherCopy =
    "/Volumes/Old/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";
constexpr auto kPatience = std::chrono::seconds(60);

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (std::string& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

// Starts `args[0]` (found on PATH when it has no slash) with `env` and its
// standard error into `errFile`; returns its process id or -1.
pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, const std::string& errFile,
            int keepFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
  pid_t pid = -1;
  auto argv = pointers(args);
  auto envp = pointers(env);
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// The child's exit status once it has ended, or nothing while it runs.
std::optional<int> ended(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> waitForEnd(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto status = ended(pid)) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// A private X server with no window manager, for the whole suite.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                 {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")},
                 log_ / "xvfb.log", fds[1]);
    ::close(fds[1]);
    // Xvfb writes its display number once it takes connections.
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && ::poll(&ready, 1, 60000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }
  std::string log() const { return testing::readFile(log_ / "xvfb.log"); }

 private:
  TempDir log_;
  pid_t pid_ = -1;
  std::string display_;
};

// A client of the X server that finds the helper's window and asks it to
// close, as a window manager does when the user clicks the close button.
class XClient {
 public:
  explicit XClient(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
  ~XClient() { xcb_disconnect(connection_); }
  bool ok() const { return xcb_connection_has_error(connection_) == 0; }

  // A mapped top-level window whose title is `title`, once there is one.
  std::optional<xcb_window_t> waitForWindow(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto window = find(title)) return window;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  int width(xcb_window_t window) {
    auto* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    const int w = reply ? reply->width : -1;
    std::free(reply);
    return w;
  }

  void askToClose(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
  }

  std::string title(xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024), nullptr);
    std::string text;
    if (reply) text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
  }

  bool mapped(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
  }

  std::optional<xcb_window_t> find(const std::string& wanted) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen->root), nullptr);
    std::optional<xcb_window_t> found;
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        if (mapped(children[i]) && title(children[i]) == wanted) found = children[i];
    }
    std::free(tree);
    return found;
  }

  xcb_connection_t* connection_;
};

class WindowProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new XServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  std::vector<std::string> environment(const TempHome& home) const {
    std::vector<std::string> env = {"HOME=" + home.path(), "DISPLAY=" + server_->display(),
                                    "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime_.path(),
                                    "LANG=C.UTF-8", "TESSAVIN_HELPER_HOST=" + home.host()};
    for (const char* passed : {"PATH", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(passed)) env.push_back(std::string(passed) + "=" + value);
#ifdef TESSAVIN_NO_LEAK_CHECKS
    // Qt keeps caches and plugin state until the process ends.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
#else
    if (const char* value = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + value);
#endif
    return env;
  }

  static XServer* server_;
  TempDir runtime_;
};

XServer* WindowProcessTest::server_ = nullptr;

TEST_F(WindowProcessTest, RunsWithItsWindowUntilTheWindowCloses) {
  ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start:\n" << server_->log();
  XClient x(server_->display());
  ASSERT_TRUE(x.ok());

  const std::vector<std::vector<std::string>> launches = {
      {}, {"hello"}, {"-psn_0_123"}, {"-NSDocumentRevisionsDebugMode", "YES"}};
  for (const auto& extra : launches) {
    const std::string launch = extra.empty() ? "no argument" : extra.front();
    SCOPED_TRACE(launch);
    TempHome home;
    home.install(browser("chrome"));
    Connector c = home.connector();
    const std::string manifest = c.manifestURL(browser("chrome"));
    testing::writeFile(manifest, R"({"path":")" + kOtherCopy + R"("})");

    std::vector<std::string> args = {kProgram};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string errors = home / "stderr.txt";
    const pid_t pid = spawn(args, environment(home), errors);
    ASSERT_GT(pid, 0);

    const auto window = x.waitForWindow("Tessavin Browser Helper");
    if (!window) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      FAIL() << "no window appeared; the program wrote:\n" << testing::readFile(errors);
    }
    EXPECT_EQ(x.width(*window), 480);
    EXPECT_EQ(ended(pid), std::nullopt) << "the program keeps running while its window is open";
    EXPECT_EQ(testing::readFile(manifest), c.manifestData(browser("chrome")))
        << "the model repaired the moved manifest when the window was built";

    x.askToClose(*window);
    const auto status = waitForEnd(pid);
    if (!status) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(status, 0) << testing::readFile(errors);
  }
}

TEST(WindowModuleTest, AMissingOrBrokenModuleGivesOneLineAndStatusOne) {
  struct Row {
    const char* name;
    const char* module;  // its content, or null for none
  };
  for (const Row& row : {Row{"missing", nullptr}, Row{"broken", "not a shared library"}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string copy = dir / "Tessavin Browser Helper.app";
    fs::copy(kBundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(copy + "/Contents/PlugIns");
    if (row.module) testing::writeFile(copy + "/Contents/PlugIns/libtessavin-window.so", row.module);
    const std::string program = copy + "/Contents/MacOS/Tessavin Browser Helper";
    TempHome home;
    auto result = testing::runChild(program, {program}, {{"HOME", home.path()}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.back(), '\n');
  }
}

TEST(WindowModuleTest, NoDisplayGivesOneLineAndStatusOne) {
  const std::string tail = "). Use --connect, --disconnect or --status.\n";
  const std::string head = "Tessavin Browser Helper: there is no display to open the window on (";
  struct Row {
    const char* name;
    platform::Environment display;
    std::string why;
  };
  TempDir runtime;  // holds no compositor's socket
  const std::vector<Row> table = {
      {"none set", {}, "DISPLAY and WAYLAND_DISPLAY are not set"},
      // Display 97 is far above what a test machine runs; nobody listens.
      {"X display unreachable", {{"DISPLAY", ":97"}}, "no display server answers at DISPLAY \xE2\x80\x9C:97\xE2\x80\x9D"},
      {"compositor absent",
       {{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_RUNTIME_DIR", runtime.path()}},
       "no display server answers at WAYLAND_DISPLAY \xE2\x80\x9Cwayland-97\xE2\x80\x9D"},
      {"both unreachable",
       {{"DISPLAY", ":97.0"}, {"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_RUNTIME_DIR", runtime.path()}},
       "no display server answers at DISPLAY \xE2\x80\x9C:97.0\xE2\x80\x9D or WAYLAND_DISPLAY "
       "\xE2\x80\x9Cwayland-97\xE2\x80\x9D"},
      {"platform named, its display unreachable",
       {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":97"}},
       "no display server answers at DISPLAY \xE2\x80\x9C:97\xE2\x80\x9D"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    TempHome home;
    platform::Environment env = row.display;
    env["HOME"] = home.path();
#ifdef TESSAVIN_NO_LEAK_CHECKS
    env["ASAN_OPTIONS"] = "detect_leaks=0";
#endif
    auto result = testing::runChild(kProgram, {kProgram}, env, "", 60);
    EXPECT_EQ(result.status, 1) << "not the toolkit's abort";
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, head + row.why + tail);
    EXPECT_FALSE(testing::exists(home / "Library"));
  }
}

}  // namespace
}  // namespace tessavin
