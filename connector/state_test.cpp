#include "connector/state.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "connector/connect.h"
#include "connector/connector.h"
#include "connector/platform/files.h"
#include "testing/layouts.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using State = Connector::State;
using testing::browser;
using testing::TempHome;

class StateTest : public testing::LayoutTest {};

// Replaces every "$HOST" in `s` with `host`.
std::string withHost(std::string s, const std::string& host) {
  for (auto at = s.find("$HOST"); at != std::string::npos; at = s.find("$HOST", at + host.size()))
    s.replace(at, 5, host);
  return s;
}

const std::string kOrigins =
    R"("chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/","chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/")";

TEST_P(StateTest, NotInstalledUnlessTheDataDirectoryIsADirectory) {
  TempHome home(GetParam());
  Connector c = home.connector();
  EXPECT_EQ(state(c, c.browser("chrome")), State::notInstalled()) << "absent";
  testing::writeFile(home.dataDir(browser("edge")), "a file, not a folder");
  EXPECT_EQ(state(c, c.browser("edge")), State::notInstalled()) << "regular file";
  EXPECT_FALSE(isInstalled(c, c.browser("edge")));
  home.install(browser("brave"));
  ASSERT_EQ(
      ::symlink(home.dataDir(browser("brave")).c_str(), home.dataDir(browser("chromium")).c_str()),
      0);
  EXPECT_TRUE(isInstalled(c, c.browser("chromium"))) << "a link to a folder counts";
  EXPECT_EQ(state(c, c.browser("chromium")), State::off());
}

TEST_P(StateTest, ManifestContentDecidesTheState) {
  struct Row {
    const char* name;
    const char* id;
    std::string manifest;
    State want;
  };
  const Row rows[] = {
      {"no manifest", "chrome", "<none>", State::off()},
      {"empty file", "chrome", "", State::off()},
      {"not json", "chrome", "{\"path\":", State::off()},
      {"array", "chrome", "[1,2]", State::off()},
      {"bare string", "chrome", "\"x\"", State::off()},
      {"invalid utf-8", "chrome", "{\"path\":\"\xFF\"}", State::off()},
      {"lone surrogate", "chrome", R"({"path":"\ud800"})", State::off()},
      {"empty object", "chrome", "{}", State::otherHost("")},
      {"path is a number", "chrome", R"({"path":3})", State::otherHost("")},
      {"other program", "chrome",
       R"({"path":"/opt/other/host","allowed_origins":[)" + kOrigins + "]}",
       State::otherHost("/opt/other/host")},
      {"trailing slash", "chrome", R"({"path":"$HOST/","allowed_origins":[)" + kOrigins + "]}",
       State::otherHost("$HOST/")},
      {"connected", "chrome", R"({"path":"$HOST","allowed_origins":[)" + kOrigins + "]}",
       State::connected()},
      {"origins reversed and repeated", "chrome",
       R"({"path":"$HOST","allowed_origins":["chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/",)" +
           kOrigins + "]}",
       State::connected()},
      {"origin missing", "chrome",
       R"({"path":"$HOST","allowed_origins":["chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/"]})",
       State::otherHost("$HOST")},
      {"one origin more", "chrome",
       R"({"path":"$HOST","allowed_origins":[)" + kOrigins + R"(,"chrome-extension://zz/"]})",
       State::otherHost("$HOST")},
      {"origins not all strings", "chrome",
       R"({"path":"$HOST","allowed_origins":[)" + kOrigins + ",1]}", State::otherHost("$HOST")},
      {"other name and description ignored", "chrome",
       R"({"path":"$HOST","name":"x","description":"y","type":"z","allowed_origins":[)" + kOrigins +
           "]}",
       State::connected()},
      {"firefox connected", "firefox",
       R"({"path":"$HOST","allowed_extensions":["pellorn@tessavin.com"]})", State::connected()},
      {"firefox id twice", "firefox",
       R"({"path":"$HOST","allowed_extensions":["pellorn@tessavin.com","pellorn@tessavin.com"]})",
       State::otherHost("$HOST")},
      {"firefox without list", "firefox", R"({"path":"$HOST"})", State::otherHost("$HOST")},
      {"firefox with chromium list only", "firefox",
       R"({"path":"$HOST","allowed_origins":[)" + kOrigins + "]}", State::otherHost("$HOST")},
  };
  for (const Row& row : rows) {
    TempHome home(GetParam());
    home.install(browser(row.id));
    Connector c = home.connector();
    if (row.manifest != "<none>")
      testing::writeFile(c.manifestURL(c.browser(row.id)), withHost(row.manifest, c.hostPath()));
    State want = row.want.stateCase() == State::Case::otherHost
                     ? State::otherHost(withHost(row.want.path(), c.hostPath()))
                     : row.want;
    EXPECT_EQ(state(c, c.browser(row.id)), want) << row.name;
  }
}

TEST_P(StateTest, PathsAreComparedByCanonicalEquivalence) {
  TempHome home(GetParam());
  home.install(browser("firefox"));
  Connector c({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", "/Caf\xC3\xA9/host"}},
              platform::Bundle("/b"), GetParam());
  // The same path, with é written as e + combining acute accent.
  testing::writeFile(c.manifestURL(c.browser("firefox")),
                     R"({"path":"/Cafe)"
                     "\xCC\x81"
                     R"(/host","allowed_extensions":["pellorn@tessavin.com"]})");
  EXPECT_EQ(state(c, c.browser("firefox")), State::connected());
  EXPECT_EQ(State::otherHost("/Caf\xC3\xA9"), State::otherHost("/Cafe\xCC\x81"));
  EXPECT_NE(State::otherHost("/a"), State::otherHost("/A"));
}

TEST_P(StateTest, ExtraIdAddedLaterMakesOldManifestOtherHost) {
  TempHome home(GetParam());
  home.install(browser("chrome"));
  connectAll(home.connector());
  testing::makeBundle(home / "bundle", testing::plistWith("TSExtraChromiumExtensionIDs",
                                                          "<array><string>newid</string></array>"));
  Connector later(home.env(), platform::Bundle(home / "bundle"), GetParam());
  EXPECT_EQ(state(later, later.browser("chrome")), State::otherHost(later.hostPath()));
}

TEST_P(StateTest, NonRegularManifestsReadAsOffWithoutBlocking) {
  TempHome home(GetParam());
  Connector c = home.connector();
  for (const auto& b : home.browsers()) home.install(b);
  const std::string dir = platform::parentPath(c.manifestURL(c.browser("chrome")));
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  // A FIFO with no writer would block a plain open for reading forever.
  ASSERT_EQ(::mkfifo(c.manifestURL(c.browser("chrome")).c_str(), 0644), 0);
  testing::writeFile(c.manifestURL(c.browser("edge")) + "/x", "");  // a directory
  std::filesystem::create_directories(platform::parentPath(c.manifestURL(c.browser("brave"))));
  ASSERT_EQ(::symlink("/nonexistent/target", c.manifestURL(c.browser("brave")).c_str()), 0)
      << "dangling link";
  for (const char* id : {"chrome", "edge", "brave"})
    EXPECT_EQ(state(c, c.browser(id)), State::off()) << id;
}

TEST_P(StateTest, HostExistsNeedsAnExecutableFile) {
  TempHome home(GetParam());
  auto hostAt = [&](const std::string& path) {
    return Connector({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", path}},
                     platform::Bundle("/b"), GetParam());
  };
  EXPECT_TRUE(hostExists(hostAt(home.host())));
  EXPECT_FALSE(hostExists(hostAt(home / "nothing")));
  testing::writeFile(home / "plain", "not executable");
  ASSERT_EQ(::chmod((home / "plain").c_str(), 0644), 0);
  EXPECT_FALSE(hostExists(hostAt(home / "plain")));
}

TESSAVIN_FOR_EACH_LAYOUT(StateTest);

}  // namespace
}  // namespace tessavin
