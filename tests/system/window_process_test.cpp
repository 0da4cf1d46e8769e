// The real program in the built bundle, started as the desktop would start
// it, on a private X server: it shows its window, keeps running while the
// window is open, and ends with status 0 when the window is closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connector/connector.h"
#include "connector/manifest.h"
#include "testing/child_process.h"
#include "testing/temp_home.h"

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

// Starts `args[0]` (found on PATH when it has no slash) with `env` and its
// standard error into `errFile`, in a process group of its own so that
// whatever it starts goes with it; `keepFd` becomes its descriptor 3. The
// child's group is killed on every way out of a test unless it has ended.
testing::Child spawn(std::vector<std::string> args, platform::Environment env,
                     const std::string& errFile, int keepFd = -1) {
  testing::ChildOptions options;
  options.program = args.front();
  options.args = std::move(args);
  options.env = std::move(env);
  options.in = testing::Stream::null();
  options.out = testing::Stream::null();
  options.err = testing::Stream::file(errFile);
  if (keepFd >= 0) options.extraFds = {{keepFd, 3}};
  options.ownProcessGroup = true;
  return testing::Child(options);
}

// The child's exit status once it has ended, or nothing while it runs.
std::optional<int> ended(testing::Child& child) { return child.wait(std::chrono::milliseconds(0)); }

std::optional<int> waitForEnd(testing::Child& child) { return child.wait(kPatience); }

// A private X server with no window manager, for the whole suite.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    xvfb_.emplace(
        spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
              {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}},
              log_ / "xvfb.log", fds[1]));
    ::close(fds[1]);
    // Xvfb writes its display number once it takes connections.
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (xvfb_->started() && ::poll(&ready, 1, 60000) == 1 && ::read(fds[0], &c, 1) == 1 &&
           c != '\n')
      number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    // Asked to stop, it removes its lock file and socket.
    if (xvfb_ && xvfb_->signal(SIGTERM)) xvfb_->wait(kPatience);
  }
  const std::string& display() const { return display_; }
  std::string log() const { return testing::readFile(log_ / "xvfb.log"); }

 private:
  TempDir log_;
  std::optional<testing::Child> xvfb_;
  std::string display_;
};

// A client of the X server that finds the helper's window and asks it to
// close, as a window manager does when the user clicks the close button.
class XClient {
 public:
  explicit XClient(const std::string& display)
      : connection_(xcb_connect(display.c_str(), nullptr)) {}
  ~XClient() { xcb_disconnect(connection_); }
  bool ok() const { return xcb_connection_has_error(connection_) == 0; }

  // A mapped top-level window whose title is `title`, once there is one.
  std::optional<xcb_window_t> waitForWindow(const std::string& title) {
    std::optional<xcb_window_t> found;
    waitFor([&] { return (found = find(title)).has_value(); });
    return found;
  }

  // Waits, within the suite's patience, until `done` holds; says whether it did.
  template <class Condition>
  static bool waitFor(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The mapped top-level windows titled `wanted`.
  std::vector<xcb_window_t> all(const std::string& wanted) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    auto* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen->root), nullptr);
    std::vector<xcb_window_t> found;
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (mapped(children[i]) && title(children[i]) == wanted) found.push_back(children[i]);
    }
    std::free(tree);
    return found;
  }

  // Gives the window the keyboard, as a window manager does on a click.
  void focus(xcb_window_t window) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
  }

  // Maps a window of our own over the whole screen, on top of every other,
  // as another program's window in front of the helper's.
  xcb_window_t cover() {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                      screen->width_in_pixels, screen->height_in_pixels, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection_, window);
    sync();
    return window;
  }

  // The mapped top-level windows, bottom to top.
  std::vector<xcb_window_t> stacking() {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    auto* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen->root), nullptr);
    std::vector<xcb_window_t> order;
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (mapped(children[i])) order.push_back(children[i]);
    }
    std::free(tree);
    return order;
  }

  // Presses and releases the key for `keysym` through the server's test
  // extension, as a keyboard would, with Control held when asked.
  bool press(xcb_keysym_t keysym, bool control = false) {
    const auto key = keycode(keysym);
    const auto ctrl = keycode(0xffe3);  // Control_L
    if (!key || !ctrl) return false;
    if (control)
      xcb_test_fake_input(connection_, XCB_KEY_PRESS, *ctrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (control)
      xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *ctrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    return true;
  }

  // Presses the key until `done` holds, within the suite's patience. A key
  // that comes before the program has taken the focus just given to one of
  // its windows finds no window shortcut; pressing it again is harmless for
  // the keys used here, as the server sends it to the focused window only.
  template <class Condition>
  bool pressUntil(xcb_keysym_t keysym, bool control, Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!press(keysym, control)) return false;
      const auto retry = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < retry) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return done();
  }

  // The window's pixels as the server holds them.
  std::vector<uint8_t> pixels(xcb_window_t window) {
    auto* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    std::vector<uint8_t> bytes;
    if (geometry) {
      auto* image =
          xcb_get_image_reply(connection_,
                              xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                            geometry->width, geometry->height, ~0u),
                              nullptr);
      if (image) {
        const uint8_t* data = xcb_get_image_data(image);
        bytes.assign(data, data + xcb_get_image_data_length(image));
      }
      std::free(image);
    }
    std::free(geometry);
    return bytes;
  }

  // The window's _MOTIF_WM_HINTS: flags, functions, decorations; empty
  // without any.
  std::vector<uint32_t> motifHints(xcb_window_t window) {
    const xcb_atom_t hints = atom("_MOTIF_WM_HINTS");
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, hints, hints, 0, 5), nullptr);
    std::vector<uint32_t> values;
    if (reply && reply->format == 32) {
      const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
      values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
  }

  int width(xcb_window_t window) {
    auto* reply =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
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
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
  }

  std::string title(xcb_window_t window) { return textProperty(window, "_NET_WM_NAME"); }

 public:
  // The window's UTF8_STRING property `name`, "" without one.
  std::string textProperty(xcb_window_t window, const char* name) {
    auto* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom(name), atom("UTF8_STRING"), 0, 1024),
        nullptr);
    std::string text;
    if (reply)
      text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                  static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
  }

 private:
  bool mapped(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
  }

  std::optional<xcb_window_t> find(const std::string& wanted) {
    const auto found = all(wanted);
    return found.empty() ? std::nullopt : std::optional<xcb_window_t>(found.front());
  }

  void sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  std::optional<xcb_keycode_t> keycode(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<uint8_t>(count)),
        nullptr);
    std::optional<xcb_keycode_t> found;
    if (map) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
      for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i)
        if (syms[i] == keysym)
          found = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    std::free(map);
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

  platform::Environment environment(const TempHome& home) const {
    platform::Environment env = {{"HOME", home.path()},      {"DISPLAY", server_->display()},
                                 {"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime_.path()},
                                 {"LANG", "C.UTF-8"},        {"TESSAVIN_HELPER_HOST", home.host()}};
    for (const char* passed : {"PATH", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(passed)) env[passed] = value;
#ifdef TESSAVIN_NO_LEAK_CHECKS
    // Qt keeps caches and plugin state until the process ends.
    env["ASAN_OPTIONS"] = "detect_leaks=0";
#else
    if (const char* value = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = value;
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
    const std::string manifest = c.manifestURL(c.browser("chrome"));
    testing::writeFile(manifest, R"({"path":")" + kOtherCopy + R"("})");

    std::vector<std::string> args = {kProgram};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string errors = home / "stderr.txt";
    testing::Child program = spawn(args, environment(home), errors);
    ASSERT_TRUE(program.started()) << program.error();

    const auto window = x.waitForWindow("Tessavin Browser Helper");
    if (!window) {
      program.kill();
      FAIL() << "no window appeared; the program wrote:\n" << testing::readFile(errors);
    }
    EXPECT_EQ(x.width(*window), 480);
    EXPECT_EQ(ended(program), std::nullopt) << "the program keeps running while its window is open";
    EXPECT_EQ(testing::readFile(manifest), manifestData(c, c.browser("chrome")))
        << "the model repaired the moved manifest when the window was built";

    x.askToClose(*window);
    const auto status = waitForEnd(program);
    if (!status) program.kill();
    EXPECT_EQ(status, 0) << testing::readFile(errors);
  }
}

// The keys on the real program: Tab moves a focus ring one can see, Ctrl+N
// opens a second window, Ctrl+W closes only the focused one, Ctrl+Q quits
// with status 0.
TEST_F(WindowProcessTest, KeysMoveTheFocusCloseAWindowAndQuit) {
  ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start:\n" << server_->log();
  XClient x(server_->display());
  ASSERT_TRUE(x.ok());
  TempHome home;
  home.install(browser("chrome"));
  const std::string errors = home / "stderr.txt";
  testing::Child program = spawn({kProgram}, environment(home), errors);
  ASSERT_TRUE(program.started()) << program.error();
  const std::string title = "Tessavin Browser Helper";

  const auto first = x.waitForWindow(title);
  ASSERT_TRUE(first) << "no window appeared; the program wrote:\n" << testing::readFile(errors);
  const std::vector<uint32_t> motif = x.motifHints(*first);
  ASSERT_GE(motif.size(), 3u) << "the window says which controls it wants";
  constexpr uint32_t kFunctionsGiven = 1, kDecorationsGiven = 2, kAll = 1, kMaximise = 16,
                     kMaximiseButton = 64;
  if (motif[0] & kFunctionsGiven) {
    EXPECT_EQ(motif[1] & (kAll | kMaximise), 0u) << "no maximising";
  }
  if (motif[0] & kDecorationsGiven) {
    EXPECT_EQ(motif[2] & (kAll | kMaximiseButton), 0u) << "no maximise button";
  }

  // The focus ring shows in the window's own pixels as Tab moves it.
  x.focus(*first);
  std::vector<uint8_t> before = x.pixels(*first);
  // Settled: the focus has reached the window and it has drawn itself.
  XClient::waitFor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<uint8_t> now = x.pixels(*first);
    const bool same = now == before;
    before = std::move(now);
    return same;
  });
  ASSERT_TRUE(x.press(0xff09));  // Tab
  EXPECT_TRUE(XClient::waitFor([&] { return x.pixels(*first) != before; }))
      << "Tab changed no pixel";

  ASSERT_TRUE(x.press('n', true));
  ASSERT_TRUE(XClient::waitFor([&] { return x.all(title).size() == 2; }))
      << "Ctrl+N opened no second window";
  std::vector<xcb_window_t> both = x.all(title);
  const xcb_window_t second = both[0] == *first ? both[1] : both[0];
  x.focus(second);
  EXPECT_TRUE(x.pressUntil('w', true, [&] { return x.all(title).size() == 1; }))
      << "Ctrl+W closed no window";
  ASSERT_EQ(x.all(title), std::vector<xcb_window_t>{*first})
      << "Ctrl+W closes the focused window only";
  EXPECT_EQ(ended(program), std::nullopt) << "one window left: the program runs on";

  x.focus(*first);
  EXPECT_TRUE(x.pressUntil('q', true, [&] { return ended(program).has_value(); }))
      << "Ctrl+Q did not end the program";
  const auto status = waitForEnd(program);
  EXPECT_EQ(status, 0) << "Ctrl+Q quits; the program wrote:\n" << testing::readFile(errors);
}

// Return on the real program presses the button the focus ring is on: with
// the focus moved to Disconnect, it disconnects, and connects nothing.
TEST_F(WindowProcessTest, ReturnPressesTheFocusedButton) {
  ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start:\n" << server_->log();
  XClient x(server_->display());
  ASSERT_TRUE(x.ok());
  TempHome home;
  home.install(browser("chrome"));
  home.install(browser("firefox"));
  const Connector c = home.connector();
  testing::writeFile(c.manifestURL(c.browser("chrome")), manifestData(c, c.browser("chrome")));
  const std::string errors = home / "stderr.txt";
  testing::Child program = spawn({kProgram}, environment(home), errors);
  ASSERT_TRUE(program.started()) << program.error();
  const std::string title = "Tessavin Browser Helper";
  const auto window = x.waitForWindow(title);
  ASSERT_TRUE(window) << "no window appeared; the program wrote:\n" << testing::readFile(errors);
  x.focus(*window);
  std::vector<uint8_t> before = x.pixels(*window);
  XClient::waitFor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<uint8_t> now = x.pixels(*window);
    const bool same = now == before;
    before = std::move(now);
    return same;
  });
  // The focus starts on the connect button; Check again, then Disconnect.
  for (int tab = 0; tab < 2; ++tab) {
    ASSERT_TRUE(x.press(0xff09));  // Tab
    EXPECT_TRUE(XClient::waitFor([&] {
      std::vector<uint8_t> now = x.pixels(*window);
      const bool moved = now != before;
      before = std::move(now);
      return moved;
    })) << "Tab changed no pixel";
  }
  ASSERT_TRUE(x.press(0xff0d));  // Return
  EXPECT_TRUE(XClient::waitFor([&] {
    return !testing::exists(c.manifestURL(c.browser("chrome")));
  })) << "Return on Disconnect did not disconnect";
  EXPECT_FALSE(testing::exists(c.manifestURL(c.browser("firefox")))) << "and connected nothing";

  x.askToClose(*window);
  const auto end = waitForEnd(program);
  if (!end) program.kill();
  EXPECT_EQ(end, 0) << testing::readFile(errors);
}

// A second start on the same display opens no second window: the running
// one comes to the front, and the second ends with status 0.
// The command-line words still run on their own meanwhile.
TEST_F(WindowProcessTest, ASecondStartBringsTheRunningWindowForward) {
  ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start:\n" << server_->log();
  XClient x(server_->display());
  ASSERT_TRUE(x.ok());
  TempHome home;
  home.install(browser("chrome"));
  const std::string errors = home / "stderr.txt";
  testing::Child first = spawn({kProgram}, environment(home), errors);
  ASSERT_TRUE(first.started()) << first.error();
  const std::string title = "Tessavin Browser Helper";
  const auto window = x.waitForWindow(title);
  ASSERT_TRUE(window) << "no window appeared; the program wrote:\n" << testing::readFile(errors);

  const auto status = testing::runChild(kProgram, {kProgram, "--status"}, environment(home));
  EXPECT_EQ(status.status, 0);
  EXPECT_NE(status.out.find("chrome: off"), std::string::npos) << status.out;

  // Another program's window in front of it.
  const xcb_window_t other = x.cover();
  ASSERT_EQ(x.stacking().back(), other);
  // Started by a launcher, it hands over the launcher's startup id.
  platform::Environment launched = environment(home);
  launched["DESKTOP_STARTUP_ID"] = "launcher-1_TIME0";
  const auto second = testing::runChild(kProgram, {kProgram}, launched, "", 60);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(XClient::waitFor([&] {
    return x.textProperty(*window, "_NET_STARTUP_ID") == "launcher-1_TIME0";
  })) << "the running window did not take the startup id";
  EXPECT_TRUE(XClient::waitFor([&] { return x.stacking().back() == *window; }))
      << "the running window did not come forward";
  EXPECT_EQ(x.all(title).size(), 1u) << "no second window";
  EXPECT_EQ(ended(first), std::nullopt);

  x.askToClose(*window);
  const auto end = waitForEnd(first);
  if (!end) first.kill();
  EXPECT_EQ(end, 0) << testing::readFile(errors);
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
    if (row.module)
      testing::writeFile(copy + "/Contents/PlugIns/libtessavin-window.so", row.module);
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
      {"X display unreachable",
       {{"DISPLAY", ":97"}},
       "no display server answers at DISPLAY \xE2\x80\x9C:97\xE2\x80\x9D"},
      {"compositor absent",
       {{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_RUNTIME_DIR", runtime.path()}},
       "no display server answers at WAYLAND_DISPLAY \xE2\x80\x9Cwayland-97\xE2\x80\x9D"},
      {"both unreachable",
       {{"DISPLAY", ":97.0"},
        {"WAYLAND_DISPLAY", "wayland-97"},
        {"XDG_RUNTIME_DIR", runtime.path()}},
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
