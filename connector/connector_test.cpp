#include "connector/connector.h"

#include <gtest/gtest.h>

#include <map>

#include "connector/platform/home.h"
#include "testing/layouts.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using testing::TempDir;
using testing::TempHome;

const std::string kChromeFile =
    "/Library/Application Support/Google/Chrome/NativeMessagingHosts/"
    "com.tessavin.pellorn.json";

TEST(ConnectorConfigTest, HomeComesFromTheEnvironmentOrTheAccount) {
  platform::Bundle bundle("/Applications/Tessavin Browser Helper.app");
  EXPECT_EQ(Connector({{"HOME", "/tmp/h"}}, bundle, platform::Layout::macos)
                .manifestURL(testing::browser("chrome")),
            "/tmp/h" + kChromeFile);

  const std::string account = platform::accountHomeDirectory();
  ASSERT_FALSE(account.empty());
  // No browser looks below the folder the program happened to start in.
  for (const char* home : {"", "rel/h", "./h", "~/h"})
    EXPECT_EQ(Connector({{"HOME", home}}, bundle).home(), account) << "HOME=" << home;
  EXPECT_EQ(Connector({}, bundle).home(), account) << "no HOME";
}

TEST(ConnectorConfigTest, HostPathComesFromTheVariableOrTheBundle) {
  platform::Bundle bundle("/Applications/Tessavin Browser Helper.app");
  const std::string inBundle =
      "/Applications/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";
  struct Row {
    const char* name;
    platform::Environment env;
    std::string want;
  };
  const Row rows[] = {
      {"unset", {{"HOME", "/h"}}, inBundle},
      {"empty", {{"HOME", "/h"}, {"TESSAVIN_HELPER_HOST", ""}}, inBundle},
      {"relative, kept as is", {{"HOME", "/h"}, {"TESSAVIN_HELPER_HOST", "host"}}, "host"},
      {"with trailing slash, kept", {{"HOME", "/h"}, {"TESSAVIN_HELPER_HOST", "/x/"}}, "/x/"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Connector(row.env, bundle).hostPath(), row.want) << row.name;
  EXPECT_EQ(Connector({}, platform::Bundle("/b/")).hostPath(),
            "/b/Contents/Helpers/pellorn-native-host");
}

TEST(ConnectorConfigTest, ExtraChromiumIdsFromTheBundle) {
  const std::string a = "fkbmohdlajcpgeinfkbmohdlajcpgein", b = "pgcoakimebhjdnlfpgcoakimebhjdnlf";
  struct Row {
    const char* name;
    std::string plist;
    std::vector<std::string> want;
  };
  const Row rows[] = {
      {"no key", testing::plistWith("Other", "<string>x</string>"), {a, b}},
      {"no Info.plist at all", "", {a, b}},
      {"not a property list", "garbage{", {a, b}},
      {"duplicates and empties skipped",
       testing::plistWith("TSExtraChromiumExtensionIDs",
                          "<array><string>x</string><string></string><string>x</string><string>" +
                              a + "</string><string>y</string></array>"),
       {a, b, "x", "y"}},
      {"a single string is ignored",
       testing::plistWith("TSExtraChromiumExtensionIDs", "<string>x</string>"),
       {a, b}},
      {"a dictionary is ignored",
       testing::plistWith("TSExtraChromiumExtensionIDs",
                          "<dict><key>x</key><string>x</string></dict>"),
       {a, b}},
      {"an array with a number is ignored whole",
       testing::plistWith("TSExtraChromiumExtensionIDs",
                          "<array><string>x</string><integer>3</integer></array>"),
       {a, b}},
      {"leading space is a distinct id",
       testing::plistWith("TSExtraChromiumExtensionIDs",
                          "<array><string> x</string><string>x</string></array>"),
       {a, b, " x", "x"}},
      {"canonically equal ids are one",
       testing::plistWith("TSExtraChromiumExtensionIDs",
                          "<array><string>\xC3\xA9</string><string>e\xCC\x81</string></array>"),
       {a, b, "\xC3\xA9"}},
  };
  for (const Row& row : rows) {
    TempDir dir;
    if (!row.plist.empty()) testing::makeBundle(dir.path(), row.plist);
    Connector c({{"HOME", "/h"}}, platform::Bundle(dir.path()));
    EXPECT_EQ(c.chromiumIds(), row.want) << row.name;
  }
}

// Where each browser is looked for, one table per layout, with HOME=/h and
// no XDG variables.
struct LocationRow {
  const char* id;
  std::vector<std::string> dataDirs;
  std::string manifestDir;
};

void expectLocations(platform::Layout layout, const std::vector<LocationRow>& rows) {
  Connector c({{"HOME", "/h"}}, platform::Bundle("/b"), layout);
  ASSERT_EQ(rows.size(), c.browsers().size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LocationRow& row = rows[i];
    const Connector::Browser& b = c.browsers()[i];
    SCOPED_TRACE(std::string(platform::layoutName(layout)) + " " + row.id);
    EXPECT_EQ(b.id, row.id) << "table order";
    EXPECT_EQ(c.dataDirPaths(b), row.dataDirs);
    EXPECT_EQ(c.manifestURL(b), row.manifestDir + "/com.tessavin.pellorn.json");
  }
}

// A browser that keeps its manifests in the NativeMessagingHosts folder
// inside its own.
LocationRow inside(const char* id, const std::string& dir) {
  return {id, {dir}, dir + "/NativeMessagingHosts"};
}

TEST(ConnectorConfigTest, MacosLocations) {
  const std::string a = "/h/Library/Application Support/";
  expectLocations(platform::Layout::macos,
                  {
                      inside("chrome", a + "Google/Chrome"),
                      inside("edge", a + "Microsoft Edge"),
                      inside("brave", a + "BraveSoftware/Brave-Browser"),
                      inside("chromium", a + "Chromium"),
                      inside("firefox", a + "Mozilla"),
                      inside("chrome-beta", a + "Google/Chrome Beta"),
                      inside("chrome-dev", a + "Google/Chrome Dev"),
                      inside("chrome-canary", a + "Google/Chrome Canary"),
                      inside("edge-beta", a + "Microsoft Edge Beta"),
                      inside("edge-dev", a + "Microsoft Edge Dev"),
                      inside("edge-canary", a + "Microsoft Edge Canary"),
                      inside("brave-beta", a + "BraveSoftware/Brave-Browser-Beta"),
                      inside("brave-nightly", a + "BraveSoftware/Brave-Browser-Nightly"),
                      inside("vivaldi", a + "Vivaldi"),
                      inside("librewolf", a + "LibreWolf"),
                      inside("waterfox", a + "Waterfox"),
                  });
}

TEST(ConnectorConfigTest, LinuxLocations) {
  const std::string c = "/h/.config/";
  expectLocations(platform::Layout::linux,
                  {
                      inside("chrome", c + "google-chrome"),
                      inside("edge", c + "microsoft-edge"),
                      inside("brave", c + "BraveSoftware/Brave-Browser"),
                      inside("chromium", c + "chromium"),
                      // Firefox reads user manifests from ~/.mozilla alone, also when its
                      // profiles live in the config folder or in a Snap or a Flatpak.
                      {"firefox",
                       {"/h/.mozilla", "/h/.config/mozilla", "/h/snap/firefox/common/.mozilla",
                        "/h/.var/app/org.mozilla.firefox/.mozilla"},
                       "/h/.mozilla/native-messaging-hosts"},
                      inside("chrome-beta", c + "google-chrome-beta"),
                      inside("chrome-dev", c + "google-chrome-unstable"),
                      inside("chrome-canary", c + "google-chrome-canary"),
                      inside("edge-beta", c + "microsoft-edge-beta"),
                      inside("edge-dev", c + "microsoft-edge-dev"),
                      inside("brave-beta", c + "BraveSoftware/Brave-Browser-Beta"),
                      inside("brave-nightly", c + "BraveSoftware/Brave-Browser-Nightly"),
                      inside("vivaldi", c + "vivaldi"),
                      {"librewolf", {"/h/.librewolf"}, "/h/.librewolf/native-messaging-hosts"},
                      {"waterfox", {"/h/.waterfox"}, "/h/.waterfox/native-messaging-hosts"},
                  });
}

// The XDG folders count only when set to an absolute path, and only in the
// Linux layout. Seen through Chromium's folder, Firefox's second data folder
// and the vault's second place.
TEST(ConnectorConfigTest, XdgFoldersOnlyWhenAbsolute) {
  struct Row {
    const char* name;
    platform::Layout layout;
    platform::Environment env;
    std::string config, data;
  };
  const auto linux = platform::Layout::linux, macos = platform::Layout::macos;
  const Row rows[] = {
      {"unset", linux, {{"HOME", "/h"}}, "/h/.config", "/h/.local/share"},
      {"absolute",
       linux,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d/"}},
       "/c",
       "/d"},
      {"empty",
       linux,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}},
       "/h/.config",
       "/h/.local/share"},
      {"relative",
       linux,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "c"}, {"XDG_DATA_HOME", "./d"}},
       "/h/.config",
       "/h/.local/share"},
      {"one of each",
       linux,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", "/d"}},
       "/h/.config",
       "/d"},
      {"macOS reads neither",
       macos,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}},
       "",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Connector c(row.env, platform::Bundle("/b"), row.layout);
    if (row.layout == macos) {
      EXPECT_EQ(c.manifestURL(testing::browser("chromium")),
                Connector({{"HOME", "/h"}}, platform::Bundle("/b"), macos)
                    .manifestURL(testing::browser("chromium")));
      EXPECT_EQ(c.vaultCandidates()[1],
                "/h/Library/Application Support/com.tessavin.pellorn/pellorn/vault.pvault");
      continue;
    }
    EXPECT_EQ(c.manifestURL(testing::browser("chromium")),
              row.config + "/chromium/NativeMessagingHosts/com.tessavin.pellorn.json");
    EXPECT_EQ(c.dataDirPaths(testing::browser("firefox"))[1], row.config + "/mozilla");
    EXPECT_EQ(c.manifestURL(testing::browser("firefox")),
              "/h/.mozilla/native-messaging-hosts/com.tessavin.pellorn.json")
        << "never under the config folder";
    EXPECT_EQ(c.vaultCandidates()[1], row.data + "/com.tessavin.pellorn/pellorn/vault.pvault");
  }
}

TEST(ConnectorConfigTest, LayoutDefaultsToTheBuilds) {
  EXPECT_EQ(Connector({{"HOME", "/h"}}, platform::Bundle("/b")).layout(), platform::buildLayout);
  EXPECT_EQ(platform::layoutName(platform::buildLayout), TESSAVIN_LAYOUT);
}

// The five browsers the helper started with come first in every layout,
// as they were; the others are listed only when installed, and the Firefox
// ones carry the Firefox manifest.
class BrowserTableTest : public testing::LayoutTest {};

TEST_P(BrowserTableTest, FirstFiveUnchangedThenTheOthers) {
  const auto& list = Connector::browsersOf(GetParam());
  using Kind = Connector::Kind;
  using Listing = Connector::Listing;
  const std::vector<Connector::Browser> five = {
      {"chrome", "Google Chrome", Kind::chromium, Listing::always},
      {"edge", "Microsoft Edge", Kind::chromium, Listing::always},
      {"brave", "Brave", Kind::chromium, Listing::always},
      {"chromium", "Chromium", Kind::chromium, Listing::always},
      {"firefox", "Firefox", Kind::firefox, Listing::always},
  };
  ASSERT_GT(list.size(), five.size());
  EXPECT_EQ(std::vector<Connector::Browser>(list.begin(), list.begin() + 5), five);
  const std::map<std::string, std::string> names = {
      {"chrome-beta", "Google Chrome Beta"},
      {"chrome-dev", "Google Chrome Dev"},
      {"chrome-canary", "Google Chrome Canary"},
      {"edge-beta", "Microsoft Edge Beta"},
      {"edge-dev", "Microsoft Edge Dev"},
      {"edge-canary", "Microsoft Edge Canary"},
      {"brave-beta", "Brave Beta"},
      {"brave-nightly", "Brave Nightly"},
      {"vivaldi", "Vivaldi"},
      {"librewolf", "LibreWolf"},
      {"waterfox", "Waterfox"},
  };
  for (auto b = list.begin() + 5; b != list.end(); ++b) {
    SCOPED_TRACE(b->id);
    ASSERT_EQ(names.count(b->id), 1u);
    EXPECT_EQ(b->name, names.at(b->id));
    EXPECT_EQ(b->listing, Listing::whenInstalled);
    EXPECT_EQ(b->kind,
              b->id == "librewolf" || b->id == "waterfox" ? Kind::firefox : Kind::chromium);
  }
  // Edge Canary has no Linux build.
  EXPECT_EQ(list.size(), GetParam() == platform::Layout::macos ? 16u : 15u);

  Connector::Browser copy = list[0];
  EXPECT_EQ(copy, list[0]);
  EXPECT_EQ(std::hash<Connector::Browser>{}(copy), std::hash<Connector::Browser>{}(list[0]));
  copy.name = "Other";
  EXPECT_NE(copy, list[0]);
  EXPECT_EQ(&Connector({{"HOME", "/h"}}, platform::Bundle("/b"), GetParam()).browsers(), &list);
}

TESSAVIN_FOR_EACH_LAYOUT(BrowserTableTest);

// Each refusal is one sentence that names its path, never an empty one.
TEST(ConnectorConfigTest, RefusalSentences) {
  using Refusal = platform::Bundle::Refusal;
  const std::string q = "\xE2\x80\x9C", endQ = "\xE2\x80\x9D";
  const std::string moveIt = "; move the helper to a folder of your own, then connect again.";
  struct Row {
    HelperError error;
    std::string sentence;
  };
  const Row rows[] = {
      {HelperError::missingHost("/A b/host"),
       "The browser connector is missing from this copy of Tessavin Browser Helper (/A b/host). "
       "Download it again from tessavin.com/browser-helper."},
      {HelperError::untrustedCopy(Refusal::unknownPath, ""),
       "Tessavin Browser Helper cannot learn where its own program lies (its file was replaced or "
       "removed after it started, or the system does not say), so it uses no browser connector; "
       "start it again from its application bundle."},
      {HelperError::untrustedCopy(Refusal::notABundle, "/opt/x"),
       "This copy of Tessavin Browser Helper lies outside its application bundle, in " + q +
           "/opt/x" + endQ +
           ", so it has no browser connector; download it again from tessavin.com/browser-helper."},
      {HelperError::untrustedCopy(Refusal::changeable, "/srv/apps"),
       "Tessavin Browser Helper does not trust its browser connector, because other users can "
       "change " +
           q + "/srv/apps" + endQ + moveIt},
      {HelperError::untrustedCopy(Refusal::unexaminable, "/srv/apps"),
       "Tessavin Browser Helper does not trust its browser connector, because " + q + "/srv/apps" +
           endQ + " could not be examined" + moveIt},
      {HelperError::sharedFolder("/tmp"),
       "Tessavin Browser Helper lies inside " + q + "/tmp" + endQ +
           ", which other users may write to, so once this copy is gone another user could put a "
           "program where the browsers would start the connector" +
           moveIt},
      {HelperError::relativeHost("host"),
       "The browser connector " + q + "host" + endQ +
           " is not named by an absolute path, so no browser could start it; set "
           "TESSAVIN_HELPER_HOST to its full path, then connect again."},
  };
  for (const Row& row : rows) EXPECT_EQ(row.error.what(), row.sentence);
  EXPECT_EQ(rows[0].error.path(), "/A b/host");
}

TEST(ConnectorConfigTest, TranslocatedSentenceNamesThePlaceAndTheRemedy) {
  const std::string place = "/private/var/folders/x/T/AppTranslocation/1/d/A.app/h\xFF";
  HelperError e = HelperError::translocated(place);
  EXPECT_EQ(e.errorCase(), HelperError::Case::translocated);
  EXPECT_EQ(e.path(), place) << "the tested path, as it was";
  EXPECT_EQ(std::string(e.what()),
            "Tessavin Browser Helper is running from a temporary copy that macOS made "
            "(/private/var/folders/x/T/AppTranslocation/1/d/A.app/h\xEF\xBF\xBD): move it to "
            "the Applications folder and open it from there.");
}

}  // namespace
}  // namespace tessavin
