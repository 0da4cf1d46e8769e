#include "cli/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "connector/connect.h"
#include "connector/state.h"
#include "testing/faulty_file_system.h"
#include "testing/layouts.h"
#include "testing/pipes.h"
#include "testing/temp_home.h"

namespace tessavin::cli {
namespace {

using testing::browser;
using testing::TempHome;

class FurtherBrowsersTest : public testing::LayoutTest {};

struct Captured {
  std::vector<std::string> lines;
  LineSink sink() {
    return [this](const std::string& l) { lines.push_back(l); };
  }
};

TEST(ChooseModeTest, OnlyTwoHyphensMeanCommandLine) {
  struct Row {
    std::vector<std::string> args;
    Mode want;
  };
  const Row rows[] = {
      {{}, Mode::window},
      {{"connect"}, Mode::window},
      {{"-status"}, Mode::window},
      {{"-psn_0_123"}, Mode::window},
      {{"-NSDocumentRevisionsDebugMode", "YES"}, Mode::window},
      {{""}, Mode::window},
      {{"--"}, Mode::commandLine},
      {{"--status", "extra"}, Mode::commandLine},
      {{"--STATUS"}, Mode::commandLine},
  };
  for (const Row& row : rows)
    EXPECT_EQ(chooseMode(row.args), row.want) << (row.args.empty() ? "(none)" : row.args.front());
}

TEST(StateTextTest, QuotedFormEscapes) {
  struct Row {
    const char* name;
    std::string path;
    std::string want;
  };
  const Row rows[] = {
      {"plain", "/Applications/Old.app/Contents/Helpers/pellorn-native-host",
       R"("/Applications/Old.app/Contents/Helpers/pellorn-native-host")"},
      {"quotes", R"(/a"b'c\d)", R"("/a\"b\'c\\d")"},
      {"named controls", std::string("\0\t\n\r", 4), R"("\0\t\n\r")"},
      {"other controls", "\x01\x1F\x7F", R"("\u{01}\u{1F}\u{7F}")"},
      {"non-ascii unchanged", "/\xC3\xA9", "\"/\xC3\xA9\""},
      {"controls beyond ASCII", "\xC2\x80\xC2\x9B[2J\xC2\xA0", "\"\\u{80}\\u{9B}[2J\xC2\xA0\""},
      {"not UTF-8", "/\xFF\xC2", "\"/\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Row& row : rows) EXPECT_EQ(quoted(row.path), row.want) << row.name;
  EXPECT_EQ(stateText(Connector::State::otherHost("/x")), "otherHost(\"/x\")");
  EXPECT_EQ(stateText(Connector::State::otherHost("")), "otherHost(\"\")");
  EXPECT_EQ(stateText(Connector::State::notInstalled()), "notInstalled");
  EXPECT_EQ(stateText(Connector::State::off()), "off");
  EXPECT_EQ(stateText(Connector::State::connected()), "connected");
}

TEST(RunCommandTest, ConnectListsBrowsersAndManifestPaths) {
  TempHome home;
  home.install(browser("firefox"));
  home.install(browser("chrome"));
  Connector c = home.connector();
  Captured out;
  EXPECT_EQ(runCommand("--connect", c, out.sink()), 0);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"Connected: Google Chrome, Firefox",
                                                 "  " + c.manifestURL(c.browser("chrome")),
                                                 "  " + c.manifestURL(c.browser("firefox"))}));
}

// Brave and Arc on a Mac read Google Chrome's manifest folder, not their
// own: both are written, each once, said once, and both removed.
TEST(RunCommandTest, BrowsersThatReadChromesFolderOnAMac) {
  const std::string app = "Library/Application Support/";
  const std::string chromeFolder = app + "Google/Chrome/NativeMessagingHosts";
  const std::string file = "/com.tessavin.pellorn.json";
  struct Row {
    const char* name;
    std::vector<std::string> installed;  // folders under the home
    std::vector<std::string> connected;  // "Connected: " names
    std::vector<std::string> written;    // manifest folders under the home
    const char* readers;                 // those named by the shared note
  };
  const Row rows[] = {
      {"Brave alone, before its first start made Chrome's folder",
       {app + "BraveSoftware/Brave-Browser"},
       {"Brave"},
       {app + "BraveSoftware/Brave-Browser/NativeMessagingHosts", chromeFolder},
       "Brave"},
      {"Brave alone, with the Chrome folder it makes at every start",
       {app + "BraveSoftware/Brave-Browser", chromeFolder},
       {"Google Chrome", "Brave"},
       {chromeFolder, app + "BraveSoftware/Brave-Browser/NativeMessagingHosts"},
       "Brave"},
      {"Chrome, Brave and Arc",
       {app + "Google/Chrome", app + "BraveSoftware/Brave-Browser", app + "Arc/User Data"},
       {"Google Chrome", "Brave", "Arc"},
       {chromeFolder, app + "BraveSoftware/Brave-Browser/NativeMessagingHosts",
        app + "Arc/User Data/NativeMessagingHosts"},
       "Brave and Arc"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome home(platform::Layout::macos);
    for (const std::string& folder : row.installed)
      std::filesystem::create_directories(home / folder);
    const Connector c = home.connector();
    const std::string shared = "shared: The manifest in Google Chrome's folder, “" + home.path() +
                               "/" + chromeFolder + file + "”, is also read by " + row.readers +
                               ": the helper writes it there for them, so what Google Chrome "
                               "shows holds for them too, even where Google Chrome itself is "
                               "not installed";
    Captured connect;
    EXPECT_EQ(runCommand("--connect", c, connect.sink()), 0);
    std::string names;
    for (const std::string& name : row.connected) names += (names.empty() ? "" : ", ") + name;
    std::vector<std::string> want = {"Connected: " + names};
    for (const std::string& folder : row.written)
      want.push_back("  " + home.path() + "/" + folder + file);
    want.push_back(shared);
    EXPECT_EQ(connect.lines, want);

    Captured status;
    EXPECT_EQ(runCommand("--status", c, status.sink()), 0);
    EXPECT_EQ(status.lines.back(), shared);
    for (const char* id : {"chrome", "brave"})
      EXPECT_NE(
          std::find(status.lines.begin(), status.lines.end(), std::string(id) + ": connected"),
          status.lines.end())
          << id;

    Captured disconnect;
    EXPECT_EQ(runCommand("--disconnect", c, disconnect.sink()), 0);
    for (const std::string& folder : row.written)
      EXPECT_FALSE(testing::exists(home / (folder + file))) << folder;
  }
}

// A manifest gone from the folder Brave reads is a Brave not connected,
// whatever its own folder holds.
TEST(RunCommandTest, BraveOnAMacIsConnectedOnlyWhereItReads) {
  TempHome home(platform::Layout::macos);
  home.install(browser("brave"));
  const Connector c = home.connector();
  ASSERT_EQ(connectAll(c).size(), 1u);
  std::filesystem::remove(c.browser("brave").moreManifestPaths.at(0));
  EXPECT_EQ(state(c, c.browser("brave")), Connector::State::off());
  EXPECT_TRUE(testing::exists(c.manifestURL(c.browser("brave"))));
}

TEST(RunCommandTest, ConnectWithoutBrowsersOrHost) {
  TempHome home;
  Captured none;
  EXPECT_EQ(runCommand("--connect", home.connector(), none.sink()), 0);
  EXPECT_EQ(none.lines, std::vector<std::string>{"No supported browser found."});

  home.install(browser("chrome"));
  Connector noHost({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", home / "absent"}},
                   platform::Bundle("/b"));
  Captured failed;
  EXPECT_EQ(runCommand("--connect", noHost, failed.sink()), 1);
  EXPECT_EQ(
      failed.lines,
      std::vector<std::string>{
          "Error: The browser connector is missing from this copy of Tessavin Browser Helper (" +
          home / "absent" + "). Download it again from tessavin.com/browser-helper."});
  EXPECT_FALSE(testing::exists(noHost.manifestURL(noHost.browser("chrome"))));
}

TEST(RunCommandTest, StatusAndDisconnect) {
  TempHome home;
  home.install(browser("firefox"));
  home.install(browser("edge"));
  Connector c = home.connector();
  connectAll(c);
  testing::writeFile(c.manifestURL(c.browser("edge")), R"({"path":"/Old \"x\".app/host"})");
  testing::writeFile(c.vaultCandidates()[1], "v");
  Captured status;
  EXPECT_EQ(runCommand("--status", c, status.sink()), 0);
  EXPECT_EQ(status.lines, (std::vector<std::string>{
                              "host: " + c.hostPath() + " (present)",
                              "vault: " + c.vaultCandidates()[1],
                              "chrome: notInstalled",
                              R"(edge: otherHost("/Old \"x\".app/host"))",
                              "brave: notInstalled",
                              "chromium: notInstalled",
                              "firefox: connected",
                          }));
  Captured off;
  EXPECT_EQ(runCommand("--disconnect", c, off.sink()), 0);
  EXPECT_EQ(off.lines, std::vector<std::string>{"Disconnected."});
  EXPECT_EQ(state(c, c.browser("firefox")), Connector::State::off());
  EXPECT_TRUE(testing::exists(c.manifestURL(c.browser("edge"))))
      << "another program's manifest stays";
}

// A browser after the first five has a status line only when it is
// installed, after theirs, in table order.
TEST_P(FurtherBrowsersTest, ListedAfterTheFiveOnlyWhenInstalled) {
  TempHome home(GetParam());
  home.install(browser("waterfox", GetParam()));
  home.install(browser("chrome-beta", GetParam()));
  Connector c = home.connector();
  Captured connect;
  EXPECT_EQ(runCommand("--connect", c, connect.sink()), 0);
  EXPECT_EQ(connect.lines, (std::vector<std::string>{
                               "Connected: Google Chrome Beta, Waterfox",
                               "  " + c.manifestURL(c.browser("chrome-beta")),
                               "  " + c.manifestURL(c.browser("waterfox")),
                           }));
  home.install(browser("vivaldi", GetParam()));  // installed later: not connected
  Captured status;
  EXPECT_EQ(runCommand("--status", c, status.sink()), 0);
  EXPECT_EQ(std::vector<std::string>(status.lines.begin() + 2, status.lines.end()),
            (std::vector<std::string>{
                "chrome: notInstalled",
                "edge: notInstalled",
                "brave: notInstalled",
                "chromium: notInstalled",
                "firefox: notInstalled",
                "chrome-beta: connected",
                "vivaldi: off",
                "waterfox: connected",
            }));
}

TESSAVIN_FOR_EACH_LAYOUT(FurtherBrowsersTest);

class FoldersAndPoliciesTest : public testing::LayoutTest {};

// The user's folders come after the table's browsers in lines of their
// own, the lines that cannot be used are named by number, and a policy
// that keeps a browser from our manifest follows that browser's line.
TEST_P(FoldersAndPoliciesTest, StatusAndConnectSayWhatTheFileAndPoliciesDo) {
  const platform::Layout layout = GetParam();
  TempHome home(layout);
  home.install(browser("chrome", layout));
  const std::string file =
      platform::BaseFolders(layout, home.path(), home.env()).resolve(foldersFileLocation(layout));
  testing::writeFile(file,
                     "firefox ~/tor/.mozilla/native-messaging-hosts\n"
                     "chromium ~/gone/NativeMessagingHosts\n"
                     "chrome ~/x\n");
  std::filesystem::create_directories(home / "tor/.mozilla");
  const std::string tor = home / "tor/.mozilla/native-messaging-hosts";
  const std::string gone = home / "gone/NativeMessagingHosts";

  // The administrator's files, where the system keeps them.
  auto files = std::make_shared<testing::FaultyFileSystem>();
  std::string policyFile;
  if (layout == platform::Layout::linux) {
    files->redirect("/etc/opt/chrome/policies/managed", home / "etc");
    testing::writeFile(home / "etc/managed.json", R"({"NativeMessagingUserLevelHosts": false})");
    policyFile = "/etc/opt/chrome/policies/managed/managed.json";
  } else {
    files->redirect("/Library/Managed Preferences", home / "managed");
    testing::writeFile(
        home / "managed/com.google.Chrome.plist",
        testing::plistWith("NativeMessagingBlocklist", "<array><string>*</string></array>"));
    policyFile = "/Library/Managed Preferences/com.google.Chrome.plist";
  }
  const std::string policy = "policy: chrome ignores the helper's manifest: " +
                             std::string(layout == platform::Layout::linux
                                             ? "NativeMessagingUserLevelHosts is false"
                                             : "NativeMessagingBlocklist blocks every host") +
                             " in \"" + policyFile + "\"; ask the administrator to " +
                             (layout == platform::Layout::linux
                                  ? "turn NativeMessagingUserLevelHosts on"
                                  : "allow com.tessavin.pellorn in NativeMessagingAllowlist");
  const std::string note =
      "folders: \"" + file + "\" line 3: the line does not begin with chromium or firefox";
  const Connector c = home.connector(files);

  Captured connect;
  EXPECT_EQ(runCommand("--connect", c, connect.sink()), 0);
  EXPECT_EQ(connect.lines, (std::vector<std::string>{
                               "Connected: Google Chrome, " + tor,
                               "  " + c.manifestURL(c.browser("chrome")),
                               "  " + tor + "/" + std::string(Connector::hostName) + ".json",
                               policy,
                               note,
                           }));
  Captured status;
  EXPECT_EQ(runCommand("--status", c, status.sink()), 0);
  EXPECT_EQ(std::vector<std::string>(status.lines.begin() + 2, status.lines.end()),
            (std::vector<std::string>{
                "chrome: connected",
                policy,
                "edge: notInstalled",
                "brave: notInstalled",
                "chromium: notInstalled",
                "firefox: notInstalled",
                "folder \"" + tor + "\": connected",
                "folder \"" + gone + "\": notInstalled",
                note,
            }));
}

TESSAVIN_FOR_EACH_LAYOUT(FoldersAndPoliciesTest);

// A file that cannot be read is named once, quoted, and stays one line.
TEST(FolderNoteLinesTest, TheWholeFileAndItsLines) {
  const auto note = [](std::size_t line, Sentence why) {
    return Note{.topic = Note::Topic::foldersFile,
                .what = std::move(why),
                .remedy = {},
                .file = "/h/a\nb",
                .line = line,
                .browsers = {}};
  };
  EXPECT_EQ(noteLine(note(0, {sentences::kNotRegular, {}})),
            R"(folders: "/h/a\nb": it is not a regular file)");
  EXPECT_EQ(noteLine(note(7, {sentences::kAsItIs, {std::string("why")}})),
            R"(folders: "/h/a\nb" line 7: why)");
  // A policy file that is not read is named as unread, never taken for none.
  const Note unread{.topic = Note::Topic::unreadPolicy,
                    .what = {sentences::kLargerThan, {std::string("16")}},
                    .remedy = {},
                    .file = "/etc/opt/chrome/policies/managed/huge.json",
                    .line = 0,
                    .browsers = {"chrome"}};
  EXPECT_EQ(
      noteLine(unread, "chrome"),
      R"(policy: chrome may ignore the helper's manifest: )"
      R"("/etc/opt/chrome/policies/managed/huge.json" is not read: it is larger than 16 MiB)");
}

// A sandboxed Chromium-family install is named once, after the browser
// lines, by a line no reader of "id: state" lines takes for a browser;
// connecting says nothing of it. The Mac has no such installs.
// A sandboxed install is no browser a manifest reaches, but it is named by
// --status and by --connect alike, so that a home with only such installs
// learns why none was found.
TEST(RunCommandTest, SandboxedInstallsAreNamedByTheStatusAndByConnect) {
  for (const auto layout : {platform::Layout::linux, platform::Layout::macos}) {
    SCOPED_TRACE(platform::layoutName(layout));
    TempHome home(layout);
    std::filesystem::create_directories(home / ".var/app/com.brave.Browser/config");
    std::filesystem::create_directories(home / "snap/chromium/common");
    Connector c = home.connector();
    std::vector<std::string> sandboxed;
    if (layout == platform::Layout::linux) {
      sandboxed.push_back(
          "sandboxed: Chromium (Snap) cannot start programs outside its sandbox; install a "
          "Chromium that is neither a Snap nor a Flatpak, such as the package of Debian or Fedora "
          "(Ubuntu's package installs the Snap)");
      sandboxed.push_back(
          "sandboxed: Brave (Flatpak) cannot start programs outside its sandbox; install Brave's "
          "own package");
    }
    Captured connect;
    EXPECT_EQ(runCommand("--connect", c, connect.sink()), 0);
    std::vector<std::string> want = {"No supported browser found."};
    want.insert(want.end(), sandboxed.begin(), sandboxed.end());
    EXPECT_EQ(connect.lines, want);

    Captured status;
    EXPECT_EQ(runCommand("--status", c, status.sink()), 0);
    want = {"chrome: notInstalled", "edge: notInstalled", "brave: notInstalled",
            "chromium: notInstalled", "firefox: notInstalled"};
    want.insert(want.end(), sandboxed.begin(), sandboxed.end());
    EXPECT_EQ(std::vector<std::string>(status.lines.begin() + 2, status.lines.end()), want);
    if (layout == platform::Layout::macos) continue;

    // Once the same browser is installed outside the sandbox, that is the
    // one to use, not a package to install.
    std::filesystem::create_directories(home / ".config/BraveSoftware/Brave-Browser");
    Captured again;
    EXPECT_EQ(runCommand("--connect", c, again.sink()), 0);
    EXPECT_EQ(again.lines.back(),
              "sandboxed: Brave (Flatpak) cannot start programs outside its sandbox; use the "
              "Brave installed outside the sandbox instead");
  }
}

// Firefox as a Flatpak gets its manifest, and is told the one way it can
// reach it: the native-messaging proxy, set up as the line says.
TEST(RunCommandTest, AFlatpakFirefoxIsToldItNeedsTheProxy) {
  TempHome home(platform::Layout::linux);
  std::filesystem::create_directories(home / ".var/app/org.mozilla.firefox/.mozilla/firefox");
  const Connector c = home.connector();
  const std::string told =
      "sandboxed: Firefox (Flatpak) reaches the helper only through the native-messaging proxy; "
      "install xdg-native-messaging-proxy, allow Firefox to reach it (flatpak override --user "
      "--talk-name=org.freedesktop.NativeMessagingProxy org.mozilla.firefox) and set "
      "widget.use-xdg-desktop-portal.native-messaging-proxy to 1 in about:config";
  Captured connect;
  EXPECT_EQ(runCommand("--connect", c, connect.sink()), 0);
  EXPECT_EQ(connect.lines,
            (std::vector<std::string>{"Connected: Firefox",
                                      "  " + c.manifestURL(c.browser("firefox")), told}));
  Captured status;
  EXPECT_EQ(runCommand("--status", c, status.sink()), 0);
  EXPECT_EQ(status.lines.back(), told);
  EXPECT_NE(std::find(status.lines.begin(), status.lines.end(), "firefox: connected"),
            status.lines.end());
}

TEST(RunCommandTest, DisconnectNamesEveryManifestThatStayedAndFails) {
  using Call = testing::FaultyFileSystem::Call;
  testing::ConnectedHome t({"chrome", "edge", "firefox"});
  const Connector& c = t.connector;
  t.files->fail(Call::remove, "Google/Chrome", EROFS);
  t.files->fail(Call::remove, "Mozilla", EACCES);
  Captured out;
  EXPECT_EQ(runCommand("--disconnect", c, out.sink()), 1);
  const std::string q = "\xE2\x80\x9C", endQ = "\xE2\x80\x9D";
  EXPECT_EQ(out.lines, (std::vector<std::string>{
                           "Error: Could not remove " + q + c.manifestURL(c.browser("chrome")) +
                               endQ + ": Read-only file system.",
                           "Error: Could not remove " + q + c.manifestURL(c.browser("firefox")) +
                               endQ + ": Permission denied.",
                       }));
  EXPECT_EQ(state(c, c.browser("edge")), Connector::State::off()) << "every browser is tried";
}

// A folder's name may hold line feeds and terminal controls: every line the
// commands print stays one line, and no control character reaches the
// terminal, whether the path stands alone or inside an error sentence.
TEST(RunCommandTest, EveryPrintedPathStaysOnItsLine) {
  using Call = testing::FaultyFileSystem::Call;
  testing::TempDir dir;
  const std::string home = dir / "h\nchrome: connected\x1B]0;title\x07\xC2\x9B";
  const std::string host = home + "/host";
  testing::writeFile(host, "#!/bin/sh\n");
  ASSERT_EQ(::chmod(host.c_str(), 0755), 0);
  auto files = std::make_shared<testing::FaultyFileSystem>();
  const Connector c({{"HOME", home}, {"TESSAVIN_HELPER_HOST", host}}, platform::Bundle(home + "/b"),
                    platform::buildLayout, files);
  for (const std::string& folder : c.browsers().front().dataDirs)
    std::filesystem::create_directories(folder);
  testing::writeFile(c.vaultCandidates()[0], "vault");
  const auto oneLine = [](const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto b = static_cast<unsigned char>(line[i]);
      if (b < 0x20 || b == 0x7F) return false;
      if (b == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0)
        return false;
    }
    return true;
  };
  struct Row {
    const char* word;
    std::function<void()> fault;
  };
  const Row rows[] = {
      {"--connect", [] {}},
      {"--status", [] {}},
      {"--disconnect", [&] { files->fail(Call::remove, "", EROFS); }},
      {"--connect", [&] { files->fail(Call::replace, "", EROFS); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    row.fault();
    Captured out;
    runCommand(row.word, c, out.sink());
    bool named = false;
    for (const std::string& line : out.lines) {
      EXPECT_TRUE(oneLine(line)) << quoted(line);
      named = named || line.find("/h\\nchrome: connected\\u{1B}]0;title\\u{07}\\u{9B}/") !=
                           std::string::npos;
    }
    EXPECT_TRUE(named) << "the path is shown, escaped";
  }
}

// sudo keeps HOME: root in a user's home says whose it is, in one line, and
// writes nothing; --status still reads it.
TEST(RunCommandTest, AnotherUsersHomeIsRefusedInOneLineButStatusWorks) {
  testing::ConnectedHome t({"chrome"});
  const Connector& c = t.connector;
  t.files->owner = ::geteuid() + 1;
  for (const char* word : {"--connect", "--disconnect"}) {
    SCOPED_TRACE(word);
    Captured out;
    EXPECT_EQ(runCommand(word, c, out.sink()), 1);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].rfind("Error: The home folder \xE2\x80\x9C" + c.home(), 0), 0u)
        << out.lines[0];
    EXPECT_EQ(state(c, c.browser("chrome")), Connector::State::connected());
  }
  Captured status;
  EXPECT_EQ(runCommand("--status", c, status.sink()), 0);
  EXPECT_EQ(status.lines.at(2), "chrome: connected");
}

TEST(RunCommandTest, UnknownWordsGiveUsage) {
  TempHome home;
  for (const char* word : {"--", "--help", "--STATUS", "--status=1"}) {
    Captured out;
    EXPECT_EQ(runCommand(word, home.connector(), out.sink()), 2) << word;
    EXPECT_EQ(out.lines,
              std::vector<std::string>{
                  "Usage: Tessavin Browser Helper [--connect | --disconnect | --status]"})
        << word;
  }
}

// Standard output as a socket that keeps messages apart, so that every
// write arrives as one message and the test sees where each write began and
// ended.
class WritesOnStandardOutput {
 public:
  WritesOnStandardOutput() {
    EXPECT_EQ(testing::makeMessagePair(pair_), 0);
    int room = 1 << 20;
    ::setsockopt(pair_[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(pair_[1], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(pair_[0], STDOUT_FILENO);
  }
  ~WritesOnStandardOutput() {
    ::dup2(saved_, STDOUT_FILENO);
    for (int fd : {saved_, pair_[0], pair_[1]}) ::close(fd);
  }
  // Every write made so far, in order.
  std::vector<std::string> writes() {
    std::vector<std::string> out;
    std::string packet(1 << 16, '\0');
    for (;;) {
      const ssize_t n = ::recv(pair_[1], packet.data(), packet.size(), MSG_DONTWAIT);
      if (n < 0) return out;
      out.emplace_back(packet.data(), static_cast<std::size_t>(n));
    }
  }

 private:
  int pair_[2] = {-1, -1};
  int saved_ = -1;
};

// Every line goes out at once, whole, in a write of its own and in order,
// however long it is; text that is not UTF-8 is mended.
TEST(WriteLineTest, EachLineGoesOutAtOnceInOneWrite) {
  WritesOnStandardOutput out;
  const std::vector<std::string> lines = {"first", std::string(PIPE_BUF + 10, 'L'), "bad \xFF byte",
                                          "last"};
  std::vector<std::string> written;
  for (const auto& l : lines) {
    writeLine(l);
    const std::vector<std::string> now = out.writes();
    written.insert(written.end(), now.begin(), now.end());
    EXPECT_EQ(now.size(), 1u) << "written at once, in one write: " << l.substr(0, 16);
  }
  EXPECT_EQ(written, (std::vector<std::string>{"first\n", std::string(PIPE_BUF + 10, 'L') + "\n",
                                               "bad \xEF\xBF\xBD byte\n", "last\n"}));
}

// Standard output as a pipe whose open file is non-blocking, as a parent
// may hand it over, already full: the next write finds no room.
class FullNonBlockingStandardOutput {
 public:
  FullNonBlockingStandardOutput() {
    EXPECT_EQ(testing::makePipe(ends_), 0);
    EXPECT_EQ(::fcntl(ends_[1], F_SETFL, O_NONBLOCK), 0);
    const std::string chunk(PIPE_BUF, 'f');
    for (std::size_t size : {chunk.size(), std::size_t{1}}) {
      for (;;) {
        const ssize_t n = ::write(ends_[1], chunk.data(), size);
        if (n <= 0) break;
        filler_.append(chunk, 0, static_cast<std::size_t>(n));
      }
    }
    EXPECT_EQ(errno, EAGAIN);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(ends_[1], STDOUT_FILENO);
  }
  ~FullNonBlockingStandardOutput() {
    closeWriting();
    ::close(ends_[0]);
  }
  // Standard output back as it was; the reader then meets the end.
  void closeWriting() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(ends_[1]);
    saved_ = -1;
  }
  // Everything the pipe gets, until the end; call after closeWriting() or
  // from another thread.
  std::string readToEnd() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends_[0], buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
  const std::string& filler() const { return filler_; }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
  std::string filler_;
};

// A slow reader of a non-blocking pipe costs no line: each waits for room.
TEST(WriteLineTest, ANonBlockingPipeIsWaitedOnForRoom) {
  FullNonBlockingStandardOutput out;
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // slow to start
    got = out.readToEnd();
  });
  const std::vector<std::string> lines = {"first", std::string(PIPE_BUF + 10, 'L'), "last"};
  for (const auto& l : lines) EXPECT_TRUE(writeLine(l)) << l.substr(0, 16);
  out.closeWriting();
  reader.join();
  ASSERT_EQ(got.compare(0, out.filler().size(), out.filler()), 0) << "what the pipe held first";
  EXPECT_EQ(got.substr(out.filler().size()),
            "first\n" + std::string(PIPE_BUF + 10, 'L') + "\nlast\n");
}

// A reader that takes nothing does not hold the command up for good: the
// line counts as lost, and nothing of it reaches the pipe after what was
// there.
TEST(WriteLineTest, AReaderThatTakesNothingLosesTheLineWhole) {
  FullNonBlockingStandardOutput out;
  EXPECT_FALSE(writeLine("never read", std::chrono::milliseconds(20)));
  out.closeWriting();
  EXPECT_TRUE(out.readToEnd() == out.filler()) << "what the pipe held, and nothing more";
}

}  // namespace
}  // namespace tessavin::cli
