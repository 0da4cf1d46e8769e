#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "connector/connector.h"
#include "connector/manifest_file.h"
#include "connector/platform/files.h"
#include "testing/binary_plist.h"
#include "testing/layouts.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using State = Connector::State;
using testing::browser;
using testing::TempHome;

class ConnectAllTest : public testing::LayoutTest {};
class DisconnectAllTest : public testing::LayoutTest {};

std::vector<std::string> ids(const std::vector<Connector::Browser>& list) {
  std::vector<std::string> out;
  for (const auto& b : list) out.push_back(b.id);
  return out;
}

TEST_P(ConnectAllTest, WritesEveryInstalledBrowserInTableOrder) {
  TempHome home(GetParam());
  home.install(browser("firefox"));
  home.install(browser("chrome"));
  testing::writeFile(home.dataDir(browser("edge")), "file, not a folder");
  Connector c = home.connector();
  EXPECT_EQ(ids(c.connectAll()), (std::vector<std::string>{"chrome", "firefox"}));
  EXPECT_EQ(testing::readFile(c.manifestURL(browser("chrome"))), c.manifestData(browser("chrome")));
  EXPECT_EQ(testing::readFile(c.manifestURL(browser("firefox"))),
            c.manifestData(browser("firefox")));
  EXPECT_EQ(c.state(browser("chrome")), State::connected());
  EXPECT_FALSE(testing::exists(home.dataDir(browser("brave"))));
  // Connecting again rewrites what is already connected, and leaves no temporary behind.
  EXPECT_EQ(ids(c.connectAll()), (std::vector<std::string>{"chrome", "firefox"}));
  EXPECT_EQ(testing::listFolder(platform::parentPath(c.manifestURL(browser("chrome")))),
            std::vector<std::string>{"com.tessavin.pellorn.json"});
}

TEST_P(ConnectAllTest, NoBrowserInstalledWritesNothing) {
  TempHome home(GetParam());
  EXPECT_TRUE(home.connector().connectAll().empty());
  EXPECT_FALSE(testing::exists(home / "Library"));
}

TEST_P(ConnectAllTest, OverwritesAnotherProgramsManifest) {
  TempHome home(GetParam());
  home.install(browser("chrome"));
  Connector c = home.connector();
  testing::writeFile(c.manifestURL(browser("chrome")), R"({"path":"/opt/other/host"})");
  c.connectAll();
  EXPECT_EQ(c.state(browser("chrome")), State::connected());
}

TEST_P(ConnectAllTest, MissingOrNonExecutableHostWritesNothing) {
  TempHome home(GetParam());
  home.install(browser("chrome"));
  testing::writeFile(home / "plain-host", "#!/bin/sh\n");
  ::chmod((home / "plain-host").c_str(), 0644);
  for (const std::string& host : {home / "absent-host", home / "plain-host"}) {
    Connector c({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", host}}, platform::Bundle("/b"),
                GetParam());
    try {
      c.connectAll();
      FAIL() << "expected missingHost for " << host;
    } catch (const HelperError& e) {
      EXPECT_EQ(e.errorCase(), HelperError::Case::missingHost);
      EXPECT_EQ(e.path(), host);
      EXPECT_EQ(std::string(e.what()),
                "The browser connector is missing from this copy of Tessavin Browser Helper (" +
                    host + "). Download it again from tessavin.com/browser-helper.");
    }
    EXPECT_FALSE(testing::exists(home.dataDir(browser("chrome")) + "/NativeMessagingHosts"))
        << host;
  }
}

TEST_P(ConnectAllTest, FailureMidwayKeepsEarlierManifestsAndStops) {
  TempHome home(GetParam());
  for (const char* id : {"chrome", "edge", "firefox"}) home.install(browser(id));
  Connector c = home.connector();
  // Edge's NativeMessagingHosts cannot be created: a file stands in its place.
  testing::writeFile(home.dataDir(browser("edge")) + "/NativeMessagingHosts", "in the way");
  try {
    c.connectAll();
    FAIL() << "expected a file error";
  } catch (const platform::FileError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(home.dataDir(browser("edge")) + "/NativeMessagingHosts"), std::string::npos)
        << what;
    EXPECT_NE(what.find("Not a directory"), std::string::npos) << what;
  }
  EXPECT_EQ(c.state(browser("chrome")), State::connected());
  EXPECT_EQ(c.state(browser("firefox")), State::off()) << "later browsers are not touched";
}

TEST_P(ConnectAllTest, ManifestLinkIsReplacedNotWrittenThrough) {
  TempHome home(GetParam());
  home.install(browser("chrome"));
  Connector c = home.connector();
  testing::writeFile(home / "elsewhere.json", "keep me");
  const std::string target = c.manifestURL(browser("chrome"));
  std::filesystem::create_directories(platform::parentPath(target));
  ASSERT_EQ(::symlink((home / "elsewhere.json").c_str(), target.c_str()), 0);
  c.connectAll();
  EXPECT_EQ(testing::readFile(home / "elsewhere.json"), "keep me");
  struct stat st {};
  ASSERT_EQ(::lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// Every manifest --connect writes reads back and is removed again, up to the
// most extension IDs an Info.plist can list; a manifest that could not be
// read back is not written.
TEST_P(ConnectAllTest, ManifestsOfTheLargestInfoPlistReadBack) {
  // As many IDs of 32 letters as a binary list of the largest size holds.
  std::vector<std::string> objects = testing::keyedList("TSExtraChromiumExtensionIDs", {}, 3);
  std::vector<std::size_t> refs;
  // Each takes 35 bytes, an offset of 4 and a reference of 3.
  for (std::size_t i = 0; (objects.size() + 1) * 42 + 64 < platform::plist::kMaxFileSize; ++i) {
    std::string id(32, 'a');
    for (std::size_t k = 0, v = i; v != 0; ++k, v >>= 4)
      id[31 - k] = static_cast<char>('a' + v % 16);
    refs.push_back(objects.size() + 1);
    objects.push_back(testing::asciiObject(id));
  }
  objects.insert(objects.begin() + 2, testing::arrayObject(refs, 3));
  const std::string full = testing::binaryPlist(objects, 3);
  ASSERT_LE(full.size(), platform::plist::kMaxFileSize);
  // 2 MiB of a character JSON writes as six.
  const std::string escaped = testing::binaryPlist(
      testing::keyedList(
          "TSExtraChromiumExtensionIDs",
          {"\xA1" + testing::ref(3, 1), testing::asciiObject(std::string(2u << 20, '\x01'))}, 1),
      1);

  TempHome home(GetParam());
  home.install(browser("chrome"));
  home.install(browser("firefox"));
  testing::makeBundle(home / "bundle", full);
  Connector c(home.env(), platform::Bundle(home / "bundle"), GetParam());
  ASSERT_EQ(c.chromiumIds().size(), refs.size() + 2);
  EXPECT_EQ(ids(c.connectAll()), (std::vector<std::string>{"chrome", "firefox"}));
  EXPECT_GT(testing::readFile(c.manifestURL(browser("chrome"))).size(), 5u << 20);
  EXPECT_EQ(c.state(browser("chrome")), State::connected());
  EXPECT_TRUE(c.disconnectAll().empty());
  EXPECT_FALSE(testing::exists(c.manifestURL(browser("chrome"))));

  testing::makeBundle(home / "bundle", escaped);
  Connector odd(home.env(), platform::Bundle(home / "bundle"), GetParam());
  try {
    odd.connectAll();
    ADD_FAILURE() << "a manifest larger than is read back was written";
  } catch (const SerializationError& e) {
    EXPECT_STREQ(e.what(),
                 "The manifest for Google Chrome cannot be written: the extra extension IDs of "
                 "Info.plist (1) would make it larger than 8 MiB, the most a manifest may hold.");
  }
  EXPECT_FALSE(testing::exists(c.manifestURL(browser("chrome"))));
}

TEST_P(DisconnectAllTest, RemovesOnlyManifestsOfTheHelper) {
  struct Row {
    const char* name;
    std::string manifest;
    bool removed;
  };
  const Row rows[] = {
      {"this copy", R"({"path":"$HOST"})", true},
      {"another copy",
       R"({"path":"/Users/x/Old/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host"})",
       true},
      {"another copy, any file name", R"({"path":"/opt/Tessavin Browser Helper/other"})", true},
      {"lower-case words", R"({"path":"/opt/tessavin browser helper/host"})", false},
      {"another program", R"({"path":"/opt/other/host"})", false},
      {"not json", "{nope", false},
      {"array", R"(["Tessavin Browser Helper"])", false},
      {"path is a number", R"({"path":7})", false},
  };
  for (const Row& row : rows) {
    TempHome home(GetParam());
    Connector c = home.connector();
    std::string manifest = row.manifest;
    if (auto at = manifest.find("$HOST"); at != std::string::npos)
      manifest.replace(at, 5, c.hostPath());
    // Installed or not makes no difference to disconnecting.
    testing::writeFile(c.manifestURL(browser("brave")), manifest);
    c.disconnectAll();
    EXPECT_EQ(testing::exists(c.manifestURL(browser("brave"))), !row.removed) << row.name;
    EXPECT_TRUE(testing::exists(platform::parentPath(c.manifestURL(browser("brave"))))) << row.name;
  }
}

TEST_P(DisconnectAllTest, AfterConnectEveryBrowserIsOffAndNothingElseChanges) {
  TempHome home(GetParam());
  for (const auto& b : Connector::browsers) home.install(b);
  Connector c = home.connector();
  c.connectAll();
  c.disconnectAll();
  for (const auto& b : Connector::browsers) EXPECT_EQ(c.state(b), State::off()) << b.id;
  TempHome empty(GetParam());
  empty.connector().disconnectAll();
  EXPECT_FALSE(testing::exists(empty / "Library"));
}

// A Firefox whose only folder is the new profile home under ~/.config
// still reads user manifests from ~/.mozilla alone.
TEST(ConnectFirefoxOnLinuxTest, ConfigFolderAloneMeansInstalledAndTheManifestGoesToDotMozilla) {
  TempHome home(platform::Layout::linux);
  ASSERT_EQ(::mkdir((home / ".config").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((home / ".config/mozilla").c_str(), 0700), 0);
  Connector c = home.connector();
  EXPECT_EQ(c.state(browser("firefox")), State::off());
  EXPECT_EQ(c.connectAll(), std::vector<Connector::Browser>{browser("firefox")});
  EXPECT_EQ(c.state(browser("firefox")), State::connected());
  EXPECT_TRUE(testing::exists(home / ".mozilla/native-messaging-hosts/com.tessavin.pellorn.json"));
  EXPECT_EQ(testing::listFolder(home / ".config/mozilla"), std::vector<std::string>{});
  c.disconnectAll();
  EXPECT_EQ(c.state(browser("firefox")), State::off());
}

TESSAVIN_FOR_EACH_LAYOUT(ConnectAllTest);
TESSAVIN_FOR_EACH_LAYOUT(DisconnectAllTest);

}  // namespace
}  // namespace tessavin
