// The real program, run as a child process with an environment of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "connector/connect.h"
#include "connector/connector.h"
#include "connector/platform/files.h"
#include "connector/state.h"
#include "testing/child_process.h"
#include "testing/pipes.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

namespace fs = std::filesystem;
using testing::browser;
using testing::runChild;
using testing::TempDir;
using testing::TempHome;

const std::string kBundle = TESSAVIN_BUNDLE_DIR;
const std::string kProgram = kBundle + "/Contents/MacOS/Tessavin Browser Helper";

TEST(ProgramTest, StatusPrintsExactLinesAndNothingOnStandardError) {
  TempHome home;
  home.install(browser("firefox"));
  Connector c = home.connector();
  connectAll(c);
  auto r = runChild(kProgram, {kProgram, "--status", "ignored", "--connect"}, home.env());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "host: " + home.host() +
                       " (present)\n"
                       "vault: not found\n"
                       "chrome: notInstalled\n"
                       "edge: notInstalled\n"
                       "brave: notInstalled\n"
                       "chromium: notInstalled\n"
                       "firefox: connected\n");
}

TEST(ProgramTest, ConnectAndDisconnectEndToEnd) {
  TempHome home;
  home.install(browser("chrome"));
  home.install(browser("chromium"));
  Connector c = home.connector();
  auto connect = runChild(kProgram, {kProgram, "--connect"}, home.env());
  EXPECT_EQ(connect.status, 0);
  EXPECT_EQ(connect.err, "");
  EXPECT_EQ(connect.out, "Connected: Google Chrome, Chromium\n  " +
                             c.manifestURL(c.browser("chrome")) + "\n  " +
                             c.manifestURL(c.browser("chromium")) + "\n");
  EXPECT_EQ(state(c, c.browser("chromium")), Connector::State::connected());
  auto disconnect = runChild(kProgram, {kProgram, "--disconnect"}, home.env());
  EXPECT_EQ(disconnect.status, 0);
  EXPECT_EQ(disconnect.out, "Disconnected.\n");
  EXPECT_FALSE(testing::exists(c.manifestURL(c.browser("chrome"))));
}

// sudo -E keeps the user's HOME: root writes nothing there, says so in one
// line, and still reports the state.
TEST(ProgramTest, RootInAnotherUsersHomeWritesNothing) {
  if (!testing::runningAsRoot()) GTEST_SKIP() << "only root runs in another user's home";
  TempHome home;
  home.install(browser("chrome"));
  ASSERT_EQ(::chown(home.path().c_str(), 65534, 65534), 0);
  Connector c = home.connector();
  for (const char* word : {"--connect", "--disconnect"}) {
    auto r = runChild(kProgram, {kProgram, word}, home.env());
    EXPECT_EQ(r.status, 1) << word;
    EXPECT_EQ(r.err, "") << word;
    EXPECT_EQ(r.out.rfind("Error: The home folder \xE2\x80\x9C" + home.path(), 0), 0u) << r.out;
    EXPECT_NE(r.out.find(": run Tessavin Browser Helper as "), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
  EXPECT_FALSE(testing::exists(platform::parentPath(c.manifestURL(c.browser("chrome")))));
  auto status = runChild(kProgram, {kProgram, "--status"}, home.env());
  EXPECT_EQ(status.status, 0);
  EXPECT_NE(status.out.find("chrome: off\n"), std::string::npos) << status.out;
}

// Lines that cannot be written (a full disk) end every command with status
// 1, whatever it did, and still nothing on standard error.
TEST(ProgramTest, OutputLostToAFullDiskExitsOne) {
  TempHome home;
  home.install(browser("chrome"));
  for (const char* word : {"--status", "--connect", "--disconnect", "--help"}) {
    testing::ChildOptions options;
    options.program = kProgram;
    options.args = {kProgram, word};
    options.env = home.env();
    options.out = testing::Stream::file("/dev/full");
    testing::Child child(options);
    ASSERT_TRUE(child.started()) << child.error();
    ASSERT_TRUE(child.communicate("", std::chrono::seconds(30)));
    EXPECT_EQ(child.wait(std::chrono::seconds(30)), 1) << word;
    EXPECT_EQ(child.err(), "") << word;
  }
}

// A parent that made the open file of the program's output pipe
// non-blocking, and reads it only after a while: the pipe is full when the
// program starts, and still every line arrives and the status is 0.
TEST(ProgramTest, ASlowReaderOfANonBlockingPipeGetsEveryLine) {
  TempHome home;
  home.install(browser("chrome"));
  home.install(browser("firefox"));
  for (const char* word : {"--connect", "--status"}) {
    SCOPED_TRACE(word);
    int ends[2] = {-1, -1};
    ASSERT_EQ(testing::makePipe(ends), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    std::string filler;
    const std::string chunk(PIPE_BUF, 'f');
    for (std::size_t size : {chunk.size(), std::size_t{1}}) {
      while (::write(ends[1], chunk.data(), size) > 0) filler.append(chunk, 0, size);
    }
    ASSERT_EQ(errno, EAGAIN) << "full";
    testing::ChildOptions options;
    options.program = "/bin/sh";
    options.args = {"sh", "-c", "exec \"$0\" \"$1\" >&3 3>&-", kProgram, word};
    options.env = home.env();
    options.out = testing::Stream::null();
    options.err = testing::Stream::null();
    options.extraFds = {{ends[1], 3}};
    testing::Child child(options);
    ::close(ends[1]);
    ASSERT_TRUE(child.started()) << child.error();
    child.wait(std::chrono::milliseconds(200));  // the reader is slow to start
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    EXPECT_EQ(child.wait(std::chrono::seconds(30)), 0);
    const auto plain = runChild(kProgram, {kProgram, word}, home.env());
    ASSERT_EQ(got.compare(0, filler.size(), filler), 0) << "what the pipe held comes first";
    EXPECT_EQ(got.substr(filler.size()), plain.out);
  }
}

TEST(ProgramTest, ManifestsAndFoldersAreNeverWritableByOthers) {
  struct Row {
    const char* umask;
    unsigned file;
    unsigned folder;
  };
  const Row rows[] = {{"000", 0644, 0755}, {"022", 0644, 0755}, {"077", 0600, 0700}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("umask ") + row.umask);
    TempHome home;
    home.install(browser("chrome"));
    Connector c = home.connector();
    auto r = runChild(
        "/bin/sh",
        {"sh", "-c", std::string("umask ") + row.umask + " && exec \"$0\" --connect", kProgram},
        home.env());
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string manifest = c.manifestURL(c.browser("chrome"));
    EXPECT_EQ(static_cast<unsigned>(fs::status(manifest).permissions()), row.file);
    EXPECT_EQ(static_cast<unsigned>(fs::status(fs::path(manifest).parent_path()).permissions()),
              row.folder);
  }
}

TEST(ProgramTest, ConnectFailsWithOneLineWhenTheHostIsMissing) {
  TempHome home;
  home.install(browser("chrome"));
  auto env = home.env();
  env["TESSAVIN_HELPER_HOST"] = home / "no host";
  auto r = runChild(kProgram, {kProgram, "--connect"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Error: The browser connector is missing from this copy of Tessavin Browser Helper (" +
                home / "no host" + "). Download it again from tessavin.com/browser-helper.\n");
}

TEST(ProgramTest, UnknownWordsGiveUsageAndStatusTwo) {
  TempHome home;
  for (const char* word : {"--", "--help", "--STATUS"}) {
    auto r = runChild(kProgram, {kProgram, word}, home.env());
    EXPECT_EQ(r.status, 2) << word;
    EXPECT_EQ(r.out, "Usage: Tessavin Browser Helper [--connect | --disconnect | --status]\n")
        << word;
    EXPECT_EQ(r.err, "") << word;
  }
}

TEST(ProgramTest, CopiedBundleFindsItsOwnHostThroughLinks) {
  TempDir dir;
  const std::string copy = dir / "Some Folder/Tessavin Browser Helper.app";
  fs::create_directories(dir / "Some Folder");
  fs::copy(kBundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // Reached through a link, the program still finds the bundle it lives in.
  fs::create_symlink(copy + "/Contents/MacOS/Tessavin Browser Helper", dir / "helper-link");
  TempHome home;
  auto r = runChild(dir / "helper-link", {"helper-link", "--status"}, {{"HOME", home.path()}});
  EXPECT_EQ(r.status, 0);
  const std::string host = copy + "/Contents/Helpers/pellorn-native-host";
  const bool present = fs::exists(host);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "host: " + host + (present ? " (present)" : " (MISSING)"));
}

TEST(ProgramTest, TextThatIsNotUtf8IsShownWithReplacementCharacters) {
  TempHome home;
  auto env = home.env();
  env["TESSAVIN_HELPER_HOST"] = "/x/\xFF/host";
  auto r = runChild(kProgram, {kProgram, "--status"}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "host: /x/\xEF\xBF\xBD/host (MISSING)");
}

TEST(ProgramTest, WindowStartsWithoutTheModuleFailCleanly) {
  TempDir dir;
  const std::string copy = dir / "Tessavin Browser Helper.app";
  fs::copy(kBundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(copy + "/Contents/PlugIns");
  const std::string program = copy + "/Contents/MacOS/Tessavin Browser Helper";
  TempHome home;
  for (std::vector<std::string> args :
       {std::vector<std::string>{program}, {program, "connect"}, {program, "-psn_0_123"}}) {
    auto r = runChild(program, args, {{"HOME", home.path()}});
    EXPECT_EQ(r.status, 1) << args.size();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("window"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(testing::exists(home / "Library")) << "no repair, no reading in a failed start";
}

}  // namespace
}  // namespace tessavin
