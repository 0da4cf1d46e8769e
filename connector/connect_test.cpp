#include "connector/connect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "connector/connector.h"
#include "connector/disconnect.h"
#include "connector/manifest.h"
#include "connector/manifest_file.h"
#include "connector/notes.h"
#include "connector/platform/files.h"
#include "connector/platform/home.h"
#include "connector/repair.h"
#include "connector/state.h"
#include "testing/binary_plist.h"
#include "testing/faulty_file_system.h"
#include "testing/layouts.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using State = Connector::State;
using testing::browser;
using testing::TempHome;
namespace fs = std::filesystem;

class ConnectAllTest : public testing::LayoutTest {};
class DisconnectAllTest : public testing::LayoutTest {};
class EveryBrowserTest : public testing::LayoutTest {};

std::vector<std::string> ids(const std::vector<Connector::Browser>& list) {
  std::vector<std::string> out;
  for (const auto& b : list) out.emplace_back(b.id);
  return out;
}

TEST_P(ConnectAllTest, WritesEveryInstalledBrowserInTableOrder) {
  TempHome home(GetParam());
  home.install(browser("firefox"));
  home.install(browser("chrome"));
  testing::writeFile(home.dataDir(browser("edge")), "file, not a folder");
  Connector c = home.connector();
  EXPECT_EQ(ids(connectAll(c)), (std::vector<std::string>{"chrome", "firefox"}));
  EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("chrome"))),
            manifestData(c, c.browser("chrome")));
  EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("firefox"))),
            manifestData(c, c.browser("firefox")));
  EXPECT_EQ(state(c, c.browser("chrome")), State::connected());
  EXPECT_FALSE(testing::exists(home.dataDir(browser("brave"))));
  // Connecting again rewrites what is already connected, and leaves no temporary behind.
  EXPECT_EQ(ids(connectAll(c)), (std::vector<std::string>{"chrome", "firefox"}));
  EXPECT_EQ(testing::listFolder(platform::parentPath(c.manifestURL(c.browser("chrome")))),
            std::vector<std::string>{"com.tessavin.pellorn.json"});
}

TEST_P(ConnectAllTest, NoBrowserInstalledWritesNothing) {
  TempHome home(GetParam());
  EXPECT_TRUE(connectAll(home.connector()).empty());
  EXPECT_FALSE(testing::exists(home / "Library"));
}

TEST_P(ConnectAllTest, OverwritesAnotherProgramsManifest) {
  TempHome home(GetParam());
  home.install(browser("chrome"));
  Connector c = home.connector();
  testing::writeFile(c.manifestURL(c.browser("chrome")), R"({"path":"/opt/other/host"})");
  connectAll(c);
  EXPECT_EQ(state(c, c.browser("chrome")), State::connected());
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
      connectAll(c);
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

// A copy whose host may not be registered now says why, writes nothing,
// and its repair leaves another copy's manifest alone.
TEST(ConnectRefusalTest, AHostThatMayNotBeRegisteredWritesNothing) {
  using Refusal = platform::Bundle::Refusal;
  testing::TempDir d;
  fs::create_directories(d / "open");
  ::chmod((d / "open").c_str(), 0777);
  fs::create_directories(d / "shared/mine");
  ::chmod((d / "shared").c_str(), 01777);
  const std::string lone = d / "mine/helper";
  testing::writeFile(lone, "#!/bin/sh\n");
  const std::string inOpen = testing::makeProgramBundle(d / "open/b.app");
  const std::string belowShared = testing::makeProgramBundle(d / "shared/mine/b.app");
  const std::string kHost = "/" + std::string(platform::Bundle::kHostRelativePath);
  struct Row {
    const char* name;
    platform::Environment variables;
    platform::Bundle bundle;
    HelperError want;
    std::string intendedHost;
    bool needsRoot = false;  // only root can own a shared sticky folder
  };
  const Row rows[] = {
      {"a relative host path",
       {{"TESSAVIN_HELPER_HOST", "host"}},
       platform::Bundle("/b"),
       HelperError::relativeHost("host"),
       "host"},
      {"a bundle in a folder everyone may write",
       {},
       platform::Bundle::containing(inOpen),
       HelperError::untrustedCopy(
           platform::PathTrust{platform::PathTrust::Verdict::changeable, d / "open", ""}),
       d / "open/b.app" + kHost},
      {"a program outside a bundle",
       {},
       platform::Bundle::containing(lone),
       HelperError::untrustedCopy(Refusal::notABundle, d / "mine"),
       d / "mine" + kHost},
      {"a program that cannot learn its path",
       {},
       platform::Bundle::containing(""),
       HelperError::untrustedCopy(Refusal::unknownPath, ""),
       ""},
      {"a bundle below a shared sticky folder",
       {},
       platform::Bundle::containing(belowShared),
       HelperError::sharedFolder(d / "shared"),
       d / "shared/mine/b.app" + kHost,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needsRoot && !testing::runningAsRoot()) {
      std::printf("skipped \"%s\": only root can own a shared sticky folder\n", row.name);
      continue;
    }
    TempHome home;
    home.install(browser("chrome"));
    home.install(browser("firefox"));
    platform::Environment env = row.variables;
    env["HOME"] = home.path();
    const Connector c(env, row.bundle);
    EXPECT_EQ(c.intendedHostPath(), row.intendedHost);
    const std::string moved =
        R"({"path":"/Volumes/Old/Tessavin Browser Helper.app)" + kHost + R"("})";
    testing::writeFile(c.manifestURL(c.browser("chrome")), moved);
    try {
      connectAll(c);
      ADD_FAILURE() << "connected";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.errorCase(), row.want.errorCase());
      EXPECT_EQ(e.path(), row.want.path());
      EXPECT_STREQ(e.what(), row.want.what());
    }
    repairMoved(c);
    EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("chrome"))), moved);
    EXPECT_FALSE(testing::exists(platform::parentPath(c.manifestURL(c.browser("firefox")))));
  }
}

// Run by another user (root through sudo, which keeps HOME) in someone's
// home: nothing is written, repaired or removed there, and the one sentence
// says whose home it is and as whom to run the helper. Reading goes on.
TEST(ForeignHomeTest, NothingIsWrittenRepairedOrRemovedInAnotherUsersHome) {
  const uid_t owner = ::geteuid() == 65534 ? 65533 : 65534;
  testing::ConnectedHome connected({"chrome"});
  const Connector& c = connected.connector;
  connected.home.install(browser("firefox"));
  const std::string moved = R"({"path":"/Volumes/Old/Tessavin Browser Helper.app/)" +
                            std::string(platform::Bundle::kHostRelativePath) + R"("})";
  testing::writeFile(c.manifestURL(c.browser("edge")), moved);
  connected.home.install(browser("edge"));
  connected.files->owner = owner;

  try {
    connectAll(c);
    ADD_FAILURE() << "connected";
  } catch (const HelperError& e) {
    EXPECT_EQ(e.errorCase(), HelperError::Case::foreignHome);
    EXPECT_EQ(e.path(), c.home());
    EXPECT_EQ(std::string(e.what()),
              "The home folder \xE2\x80\x9C" + c.home() + "\xE2\x80\x9D belongs to " +
                  platform::userName(owner) + ", not to " + platform::userName(::geteuid()) +
                  ": run Tessavin Browser Helper as " + platform::userName(owner) + ".");
  }
  EXPECT_FALSE(testing::exists(platform::parentPath(c.manifestURL(c.browser("firefox")))));
  repairMoved(c);
  EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("edge"))), moved);
  const auto stayed = disconnectAll(c);
  ASSERT_EQ(stayed.size(), 1u);
  EXPECT_EQ(stayed[0].path(), c.home());
  EXPECT_EQ(std::string(stayed[0].what()).rfind("The home folder ", 0), 0u) << stayed[0].what();
  EXPECT_EQ(state(c, c.browser("chrome")), State::connected()) << "still read, and left in place";

  // The user's own home, root's included, as ever.
  connected.files->owner = ::geteuid();
  EXPECT_TRUE(disconnectAll(c).empty());
  EXPECT_EQ(state(c, c.browser("chrome")), State::off());
}

// What is judged is the folder written, not only the home: a folders
// variable (kept by sudo) may lead into another user's folder from one's
// own home, and a home that is root's may hold a user's own browser folders.
TEST(ForeignHomeTest, TheFolderWrittenDecidesAndTheHomeToo) {
  const uid_t me = ::geteuid(), other = me == 65534 ? 65533 : 65534;
  const bool root = me == 0;
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, uid_t>> owners;  // below the home
    // The refusal, if any: the folder it names, below the home ("" for the
    // home itself); none when connecting goes through.
    std::optional<std::string> refused;
  };
  const Row rows[] = {
      {"everything mine", {}, std::nullopt},
      {"a browser's folder another user's",
       {{"Library/Application Support/Mozilla", other}},
       "Library/Application Support/Mozilla/NativeMessagingHosts"},
      {"the home another user's, every browser folder mine",
       {{"", other}, {"Library", me}},
       root ? std::optional<std::string>("") : std::nullopt},
      {"the home and its folders another user's", {{"", other}}, ""},
      // Nobody is told to run as root: where root's own folder refuses a
      // user, writing fails on its own, or the disk rules say why.
      {"a browser's folder root's", {{"Library/Application Support/Mozilla", 0}}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ConnectedHome connected({"chrome", "firefox"});
    const Connector& c = connected.connector;
    const std::string home = c.home();
    for (const auto& [below, uid] : row.owners)
      connected.files->owns(below.empty() ? home : home + "/" + below, uid);
    if (!row.refused) {
      EXPECT_EQ(connectAll(c).size(), 2u);
      EXPECT_TRUE(disconnectAll(c).empty());
      continue;
    }
    const std::string named = row.refused->empty() ? home : home + "/" + *row.refused;
    const std::string owner = platform::userName(other), user = platform::userName(me);
    const std::string sentence =
        (row.refused->empty() ? "The home folder \xE2\x80\x9C" : "The folder \xE2\x80\x9C") +
        named + "\xE2\x80\x9D belongs to " + owner + ", not to " + user +
        ": run Tessavin Browser Helper as " + owner + ".";
    try {
      connectAll(c);
      ADD_FAILURE() << "connected";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.what(), sentence);
    }
    const auto stayed = disconnectAll(c);
    ASSERT_EQ(stayed.size(), 1u);
    EXPECT_EQ(stayed[0].what(), sentence);
    EXPECT_EQ(state(c, c.browser("chrome")), State::connected()) << "nothing removed";
    EXPECT_EQ(state(c, c.browser("firefox")), State::connected());
  }
}

TEST_P(ConnectAllTest, FailureMidwayKeepsEarlierManifestsAndStops) {
  TempHome home(GetParam());
  for (const char* id : {"chrome", "edge", "firefox"}) home.install(browser(id));
  Connector c = home.connector();
  // Edge's NativeMessagingHosts cannot be created: a file stands in its place.
  testing::writeFile(home.dataDir(browser("edge")) + "/NativeMessagingHosts", "in the way");
  try {
    connectAll(c);
    FAIL() << "expected a file error";
  } catch (const HelperError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(home.dataDir(browser("edge")) + "/NativeMessagingHosts"), std::string::npos)
        << what;
    EXPECT_NE(what.find("Not a directory"), std::string::npos) << what;
  }
  EXPECT_EQ(state(c, c.browser("chrome")), State::connected());
  EXPECT_EQ(state(c, c.browser("firefox")), State::off()) << "later browsers are not touched";
}

TEST_P(ConnectAllTest, ManifestLinkIsReplacedNotWrittenThrough) {
  TempHome home(GetParam());
  home.install(browser("chrome"));
  Connector c = home.connector();
  testing::writeFile(home / "elsewhere.json", "keep me");
  const std::string target = c.manifestURL(c.browser("chrome"));
  std::filesystem::create_directories(platform::parentPath(target));
  ASSERT_EQ(::symlink((home / "elsewhere.json").c_str(), target.c_str()), 0);
  connectAll(c);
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
  EXPECT_EQ(ids(connectAll(c)), (std::vector<std::string>{"chrome", "firefox"}));
  EXPECT_GT(testing::readFile(c.manifestURL(c.browser("chrome"))).size(), 5u << 20);
  EXPECT_EQ(state(c, c.browser("chrome")), State::connected());
  EXPECT_TRUE(disconnectAll(c).empty());
  EXPECT_FALSE(testing::exists(c.manifestURL(c.browser("chrome"))));

  testing::makeBundle(home / "bundle", escaped);
  Connector odd(home.env(), platform::Bundle(home / "bundle"), GetParam());
  try {
    connectAll(odd);
    ADD_FAILURE() << "a manifest larger than is read back was written";
  } catch (const HelperError& e) {
    EXPECT_STREQ(e.what(),
                 "The manifest for Google Chrome cannot be written: the extra extension IDs of "
                 "Info.plist (1) would make it larger than 8 MiB, the most a manifest may hold.");
  }
  EXPECT_FALSE(testing::exists(c.manifestURL(c.browser("chrome"))));

  // Firefox comes before Vivaldi in the table, and its manifest could be
  // made: it is not written either.
  TempHome later(GetParam());
  later.install(browser("firefox"));
  later.install(browser("vivaldi", GetParam()));
  testing::makeBundle(later / "bundle", escaped);
  const Connector both(later.env(), platform::Bundle(later / "bundle"), GetParam());
  EXPECT_THROW(connectAll(both), HelperError);
  EXPECT_FALSE(testing::exists(both.manifestURL(both.browser("firefox"))));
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
    testing::writeFile(c.manifestURL(c.browser("brave")), manifest);
    disconnectAll(c);
    EXPECT_EQ(testing::exists(c.manifestURL(c.browser("brave"))), !row.removed) << row.name;
    EXPECT_TRUE(testing::exists(platform::parentPath(c.manifestURL(c.browser("brave")))))
        << row.name;
  }
}

TEST_P(DisconnectAllTest, AfterConnectEveryBrowserIsOffAndNothingElseChanges) {
  TempHome home(GetParam());
  for (const auto& b : home.browsers()) home.install(b);
  Connector c = home.connector();
  connectAll(c);
  disconnectAll(c);
  for (const auto& b : c.browsers()) EXPECT_EQ(state(c, b), State::off()) << b.id;
  TempHome empty(GetParam());
  disconnectAll(empty.connector());
  EXPECT_FALSE(testing::exists(empty / "Library"));
}

// A Firefox whose only folder is the new profile home under ~/.config
// still reads user manifests from ~/.mozilla alone.
TEST(ConnectFirefoxOnLinuxTest, ConfigFolderAloneMeansInstalledAndTheManifestGoesToDotMozilla) {
  TempHome home(platform::Layout::linux);
  ASSERT_EQ(::mkdir((home / ".config").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((home / ".config/mozilla").c_str(), 0700), 0);
  Connector c = home.connector();
  EXPECT_EQ(state(c, c.browser("firefox")), State::off());
  EXPECT_EQ(connectAll(c), std::vector<Connector::Browser>{c.browser("firefox")});
  EXPECT_EQ(state(c, c.browser("firefox")), State::connected());
  EXPECT_TRUE(testing::exists(home / ".mozilla/native-messaging-hosts/com.tessavin.pellorn.json"));
  EXPECT_EQ(testing::listFolder(home / ".config/mozilla"), std::vector<std::string>{});
  disconnectAll(c);
  EXPECT_EQ(state(c, c.browser("firefox")), State::off());
}

// Every browser of the layout, through each folder that means installed:
// absent, then connected, read back, taken over from another copy of the
// helper, and removed, with nothing written for any other browser.
TEST_P(EveryBrowserTest, ConnectStateRepairAndDisconnectThroughEachFolder) {
  const std::string otherCopy =
      "/Old/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";
  for (const BrowserRow& row : browserRowsOf(GetParam())) {
    const std::size_t folders = TempHome(GetParam()).connector().browser(row.id).dataDirs.size();
    ASSERT_GE(folders, 1u) << row.id;
    for (std::size_t i = 0; i < folders; ++i) {
      TempHome home(GetParam());
      const Connector c = home.connector();
      const Connector::Browser& b = c.browser(row.id);
      const std::string folder = b.dataDirs[i];
      SCOPED_TRACE(std::string(b.id) + " installed as " + folder);
      EXPECT_EQ(state(c, b), State::notInstalled());
      EXPECT_TRUE(connectAll(c).empty());
      std::filesystem::create_directories(folder);
      EXPECT_TRUE(isInstalled(c, b));
      EXPECT_EQ(state(c, b), State::off());

      EXPECT_EQ(ids(connectAll(c)), std::vector<std::string>{std::string(b.id)});
      for (const std::string& path : b.manifestPaths())
        EXPECT_EQ(testing::readFile(path), manifestData(c, b)) << path;
      EXPECT_EQ(state(c, b), State::connected());
      // A browser whose folder the manifest lies in (Brave's on a Mac is
      // Google Chrome's) looks installed now; nothing is written for any
      // other.
      const std::vector<std::string> written = b.manifestPaths();
      for (const auto& other : c.browsers())
        if (!(other == b) &&
            std::find(written.begin(), written.end(), other.manifestPath) == written.end()) {
          EXPECT_EQ(state(c, other), State::notInstalled()) << other.id;
        }

      // Each manifest is judged and taken over on its own.
      const Connector old({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", otherCopy}},
                          platform::Bundle("/b"), GetParam());
      for (const std::string& path : written) {
        testing::writeFile(path, manifestData(old, b));
        EXPECT_EQ(state(c, b), State::otherHost(otherCopy)) << path;
        repairMoved(c);
        EXPECT_EQ(state(c, b), State::connected()) << path;
      }

      EXPECT_TRUE(disconnectAll(c).empty());
      for (const std::string& path : written) EXPECT_FALSE(testing::exists(path)) << path;
      EXPECT_EQ(state(c, b), State::off());
    }
  }
}

// Chromium-family browsers in a Snap or a Flatpak cannot start a program
// outside their sandbox, and Firefox in one finds hosts through ~/.mozilla:
// nothing is ever written inside a sandbox.
TEST(SandboxTest, NothingIsWrittenInsideASandbox) {
  TempHome home(platform::Layout::linux);
  for (const char* sandboxed : {
           "snap/chromium/common/chromium",
           ".var/app/org.chromium.Chromium/config/chromium",
           ".var/app/com.google.Chrome/config/google-chrome",
           ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
           ".var/app/com.microsoft.Edge/config/microsoft-edge",
       })
    std::filesystem::create_directories(home / sandboxed);
  const Connector c = home.connector();
  EXPECT_TRUE(connectAll(c).empty()) << "a sandboxed Chromium counts as no browser";
  std::vector<std::string> named;
  for (const Note& note : notes(c, {}))
    if (note.topic == Note::Topic::sandboxed) named.push_back(note.what.args.front().text);
  EXPECT_EQ(named, (std::vector<std::string>{"Chromium (Snap)", "Chromium (Flatpak)",
                                             "Google Chrome (Flatpak)", "Brave (Flatpak)",
                                             "Microsoft Edge (Flatpak)"}))
      << "each one there is named, in table order";

  std::filesystem::create_directories(home / "snap/firefox/common/.mozilla/firefox");
  std::filesystem::create_directories(home / ".var/app/org.mozilla.firefox/.mozilla/firefox");
  auto sandboxes = [&] {
    std::vector<std::string> names;
    for (const char* top : {"snap", ".var"})
      for (const auto& entry : std::filesystem::recursive_directory_iterator(home / top))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = sandboxes();
  EXPECT_EQ(ids(connectAll(c)), std::vector<std::string>{"firefox"});
  EXPECT_EQ(c.manifestURL(c.browser("firefox")),
            home / ".mozilla/native-messaging-hosts/com.tessavin.pellorn.json");
  EXPECT_EQ(state(c, c.browser("firefox")), State::connected());
  repairMoved(c);
  EXPECT_TRUE(disconnectAll(c).empty());
  EXPECT_EQ(sandboxes(), before);

  // No browser of either layout reads its manifest from inside a sandbox.
  for (const auto layout : {platform::Layout::linux, platform::Layout::macos}) {
    const Connector any({{"HOME", "/h"}}, platform::Bundle("/b"), layout);
    for (const auto& b : any.browsers()) {
      EXPECT_EQ(any.manifestURL(b).find("/h/snap/"), std::string::npos) << b.id;
      EXPECT_EQ(any.manifestURL(b).find("/h/.var/"), std::string::npos) << b.id;
      EXPECT_EQ(any.manifestURL(b).find("/Library/Containers/"), std::string::npos) << b.id;
    }
  }
}

TESSAVIN_FOR_EACH_LAYOUT(ConnectAllTest);
TESSAVIN_FOR_EACH_LAYOUT(DisconnectAllTest);
TESSAVIN_FOR_EACH_LAYOUT(EveryBrowserTest);

}  // namespace
}  // namespace tessavin
