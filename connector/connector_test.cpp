#include "connector/connector.h"

#include <gtest/gtest.h>

#include "connector/platform/home.h"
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
  EXPECT_EQ(Connector({{"HOME", ""}}, bundle).home(), account) << "empty HOME";
  EXPECT_EQ(Connector({}, bundle).home(), account) << "no HOME";
}

TEST(ConnectorConfigTest, RelativeHomeIsResolvedAgainstTheCurrentFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  Connector c({{"HOME", "rel/h"}}, platform::Bundle("/b"));
  EXPECT_EQ(c.home(), std::string(cwd) + "/rel/h");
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
  ASSERT_EQ(rows.size(), Connector::browsers.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LocationRow& row = rows[i];
    const Connector::Browser& b = Connector::browsers[i];
    SCOPED_TRACE(std::string(platform::layoutName(layout)) + " " + row.id);
    EXPECT_EQ(b.id, row.id) << "table order";
    EXPECT_EQ(c.dataDirPaths(b), row.dataDirs);
    EXPECT_EQ(c.manifestURL(b), row.manifestDir + "/com.tessavin.pellorn.json");
  }
}

TEST(ConnectorConfigTest, MacosLocations) {
  expectLocations(
      platform::Layout::macos,
      {
          {"chrome",
           {"/h/Library/Application Support/Google/Chrome"},
           "/h/Library/Application Support/Google/Chrome/NativeMessagingHosts"},
          {"edge",
           {"/h/Library/Application Support/Microsoft Edge"},
           "/h/Library/Application Support/Microsoft Edge/NativeMessagingHosts"},
          {"brave",
           {"/h/Library/Application Support/BraveSoftware/Brave-Browser"},
           "/h/Library/Application Support/BraveSoftware/Brave-Browser/NativeMessagingHosts"},
          {"chromium",
           {"/h/Library/Application Support/Chromium"},
           "/h/Library/Application Support/Chromium/NativeMessagingHosts"},
          {"firefox",
           {"/h/Library/Application Support/Mozilla"},
           "/h/Library/Application Support/Mozilla/NativeMessagingHosts"},
      });
  // The table's own fields are the macOS folders, relative to Application Support.
  Connector c({{"HOME", "/h"}}, platform::Bundle("/b"), platform::Layout::macos);
  for (const auto& b : Connector::browsers) {
    EXPECT_EQ(c.dataDirPath(b), c.appSupport() + "/" + b.dataDir) << b.id;
    EXPECT_EQ(c.manifestURL(b),
              c.appSupport() + "/" + b.manifestDir() + "/com.tessavin.pellorn.json")
        << b.id;
  }
  EXPECT_EQ(testing::browser("chrome").manifestDir(), "Google/Chrome/NativeMessagingHosts");
}

TEST(ConnectorConfigTest, LinuxLocations) {
  expectLocations(
      platform::Layout::linux,
      {
          {"chrome", {"/h/.config/google-chrome"}, "/h/.config/google-chrome/NativeMessagingHosts"},
          {"edge", {"/h/.config/microsoft-edge"}, "/h/.config/microsoft-edge/NativeMessagingHosts"},
          {"brave",
           {"/h/.config/BraveSoftware/Brave-Browser"},
           "/h/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts"},
          {"chromium", {"/h/.config/chromium"}, "/h/.config/chromium/NativeMessagingHosts"},
          // Firefox reads user manifests from ~/.mozilla alone,
          // also when its profiles live in the config folder.
          {"firefox", {"/h/.mozilla", "/h/.config/mozilla"}, "/h/.mozilla/native-messaging-hosts"},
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
    EXPECT_EQ(c.dataDirPaths(testing::browser("firefox")),
              (std::vector<std::string>{"/h/.mozilla", row.config + "/mozilla"}));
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

TEST(ConnectorConfigTest, BrowserTableOrderAndValueSemantics) {
  std::vector<std::string> ids;
  for (const auto& b : Connector::browsers) ids.push_back(b.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"chrome", "edge", "brave", "chromium", "firefox"}));
  Connector::Browser copy = Connector::browsers[0];
  EXPECT_EQ(copy, Connector::browsers[0]);
  EXPECT_EQ(std::hash<Connector::Browser>{}(copy),
            std::hash<Connector::Browser>{}(Connector::browsers[0]));
  copy.name = "Other";
  EXPECT_NE(copy, Connector::browsers[0]);
}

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

}  // namespace
}  // namespace tessavin
