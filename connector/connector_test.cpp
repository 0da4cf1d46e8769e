#include "connector/connector.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "connector/platform/home.h"
#include "testing/layouts.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using testing::TempDir;
using testing::TempHome;
using Kind = Connector::Kind;

const std::string kChromeFile =
    "/Library/Application Support/Google/Chrome/NativeMessagingHosts/"
    "com.tessavin.pellorn.json";

TEST(ConnectorConfigTest, HomeComesFromTheEnvironmentOrTheAccount) {
  platform::Bundle bundle("/Applications/Tessavin Browser Helper.app");
  EXPECT_EQ(Connector({{"HOME", "/tmp/h"}}, bundle, platform::Layout::macos)
                .browser("chrome")
                .manifestPath,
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

// Where the five browsers the helper started with are looked for, with
// HOME=/h and no XDG variables.
TEST(ConnectorConfigTest, FiveBrowsersFolders) {
  struct Row {
    const char* id;
    platform::Layout layout;
    std::vector<std::string> dataDirs;
    std::string manifestDir;
  };
  const auto macos = platform::Layout::macos, linux = platform::Layout::linux;
  const std::string a = "/h/Library/Application Support/", c = "/h/.config/";
  const Row rows[] = {
      // Opera and Opera GX read Chrome's manifest.
      {"chrome",
       macos,
       {a + "Google/Chrome", a + "com.operasoftware.Opera", a + "com.operasoftware.OperaGX",
        a + "com.operasoftware.OperaAir"},
       a + "Google/Chrome/NativeMessagingHosts"},
      {"edge", macos, {a + "Microsoft Edge"}, a + "Microsoft Edge/NativeMessagingHosts"},
      {"brave",
       macos,
       {a + "BraveSoftware/Brave-Browser"},
       a + "BraveSoftware/Brave-Browser/NativeMessagingHosts"},
      {"chromium", macos, {a + "Chromium"}, a + "Chromium/NativeMessagingHosts"},
      // A fresh Firefox may leave only its own folder; Zen reads Firefox's.
      {"firefox",
       macos,
       {a + "Mozilla", a + "Firefox", a + "zen"},
       a + "Mozilla/NativeMessagingHosts"},
      {"chrome",
       linux,
       {c + "google-chrome", c + "opera"},
       c + "google-chrome/NativeMessagingHosts"},
      {"edge", linux, {c + "microsoft-edge"}, c + "microsoft-edge/NativeMessagingHosts"},
      {"brave",
       linux,
       {c + "BraveSoftware/Brave-Browser"},
       c + "BraveSoftware/Brave-Browser/NativeMessagingHosts"},
      {"chromium", linux, {c + "chromium"}, c + "chromium/NativeMessagingHosts"},
      // Firefox reads user manifests from ~/.mozilla alone, also when its
      // profiles live in the config folder, in a Snap or a Flatpak, or are
      // Zen's.
      {"firefox",
       linux,
       {"/h/.mozilla", "/h/.config/mozilla", "/h/snap/firefox/common/.mozilla",
        "/h/.var/app/org.mozilla.firefox/.mozilla", "/h/.zen", "/h/.config/zen",
        "/h/.var/app/app.zen_browser.zen"},
       "/h/.mozilla/native-messaging-hosts"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(platform::layoutName(row.layout)) + " " + row.id);
    Connector connector({{"HOME", "/h"}}, platform::Bundle("/b"), row.layout);
    const Connector::Browser& b = connector.browser(row.id);
    EXPECT_EQ(b.dataDirs, row.dataDirs);
    EXPECT_EQ(connector.manifestURL(b), row.manifestDir + "/com.tessavin.pellorn.json");
  }
  const BrowserRow& edge = testing::browser("edge");
  EXPECT_EQ(edge.macos.sign.path, "Microsoft Edge");
  EXPECT_TRUE(edge.macos.manifestFolder.path.empty()) << "NativeMessagingHosts inside it";
}

// The XDG folders and the Chromium family's CHROME_CONFIG_HOME count only
// when set to an absolute path, and only in the Linux layout. Seen through
// Chromium's folder, Firefox's second data folder and the vault's second
// place.
TEST(ConnectorConfigTest, XdgFoldersOnlyWhenAbsolute) {
  struct Row {
    const char* name;
    platform::Layout layout;
    platform::Environment env;
    std::string config, data, chromium;
  };
  const auto linux = platform::Layout::linux, macos = platform::Layout::macos;
  const Row rows[] = {
      {"unset", linux, {{"HOME", "/h"}}, "/h/.config", "/h/.local/share", "/h/.config"},
      {"absolute",
       linux,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d/"}},
       "/c",
       "/d",
       "/c"},
      {"empty",
       linux,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}, {"CHROME_CONFIG_HOME", ""}},
       "/h/.config",
       "/h/.local/share",
       "/h/.config"},
      {"relative",
       linux,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "c"}, {"XDG_DATA_HOME", "./d"}},
       "/h/.config",
       "/h/.local/share",
       "/h/.config"},
      {"one of each",
       linux,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", "/d"}},
       "/h/.config",
       "/d",
       "/h/.config"},
      {"Chromium's own before XDG's",
       linux,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"CHROME_CONFIG_HOME", "/g/"}},
       "/c",
       "/h/.local/share",
       "/g"},
      {"Chromium's own empty or relative: XDG's",
       linux,
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"CHROME_CONFIG_HOME", "g"}},
       "/c",
       "/h/.local/share",
       "/c"},
      {"macOS reads none",
       macos,
       {{"HOME", "/h"},
        {"XDG_CONFIG_HOME", "/c"},
        {"XDG_DATA_HOME", "/d"},
        {"CHROME_CONFIG_HOME", "/g"}},
       "",
       "",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Connector c(row.env, platform::Bundle("/b"), row.layout);
    if (row.layout == macos) {
      EXPECT_EQ(c.manifestURL(c.browser("chromium")),
                Connector({{"HOME", "/h"}}, platform::Bundle("/b"), macos)
                    .browser("chromium")
                    .manifestPath);
      EXPECT_EQ(c.vaultCandidates()[1],
                "/h/Library/Application Support/com.tessavin.pellorn/pellorn/vault.pvault");
      continue;
    }
    EXPECT_EQ(c.manifestURL(c.browser("chromium")),
              row.chromium + "/chromium/NativeMessagingHosts/com.tessavin.pellorn.json");
    EXPECT_EQ(c.browser("firefox").dataDirs[1], row.config + "/mozilla");
    EXPECT_EQ(c.manifestURL(c.browser("firefox")),
              "/h/.mozilla/native-messaging-hosts/com.tessavin.pellorn.json")
        << "never under the config folder";
    EXPECT_EQ(c.vaultCandidates()[1], row.data + "/com.tessavin.pellorn/pellorn/vault.pvault");
  }
}

TEST(ConnectorConfigTest, LayoutDefaultsToTheBuilds) {
  EXPECT_EQ(Connector({{"HOME", "/h"}}, platform::Bundle("/b")).layout(), platform::buildLayout);
  EXPECT_EQ(platform::layoutName(platform::buildLayout), TESSAVIN_LAYOUT);
}

// The five browsers the helper started with come first, as they were, in
// every layout; each row is one browser, so its id, name and kind are the
// same wherever it exists.
TEST(BrowserTableTest, FirstFiveUnchangedThenTheOthers) {
  const auto table = browserTable();
  using Listing = Connector::Listing;
  struct Five {
    const char* id;
    const char* name;
    const char* dataDir;
    Kind kind;
  };
  const Five five[] = {
      {"chrome", "Google Chrome", "Google/Chrome", Kind::chromium},
      {"edge", "Microsoft Edge", "Microsoft Edge", Kind::chromium},
      {"brave", "Brave", "BraveSoftware/Brave-Browser", Kind::chromium},
      {"chromium", "Chromium", "Chromium", Kind::chromium},
      {"firefox", "Firefox", "Mozilla", Kind::firefox},
  };
  ASSERT_GT(table.size(), std::size(five));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const BrowserRow& b = table[i];
    SCOPED_TRACE(b.id);
    if (i < std::size(five)) {
      EXPECT_EQ(b.id, five[i].id);
      EXPECT_EQ(b.name, five[i].name);
      EXPECT_EQ(b.macos.sign.path, five[i].dataDir);
      EXPECT_EQ(b.kind, five[i].kind);
      EXPECT_EQ(b.listing, Listing::always);
      EXPECT_TRUE(b.macos.exists() && b.linux.exists());
    } else {
      EXPECT_EQ(b.listing, Listing::whenInstalled);
      EXPECT_TRUE(b.macos.exists() || b.linux.exists()) << "a row in no layout";
    }
    EXPECT_FALSE(b.name.empty());
    EXPECT_NE(b.id, "sandboxed") << "the status's sandbox lines begin with it";
    EXPECT_NE(b.id.rfind("refused", 0), 0u) << "the status's refused lines begin with it";
    EXPECT_TRUE(!b.id.empty() &&
                b.id.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == std::string_view::npos)
        << "ids are short lower-case words";
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_NE(table[j].id, b.id) << "ids are unique";
      EXPECT_NE(table[j].name, b.name) << "names are unique";
    }
  }
}

// What each layout's list holds, and a browser's identity in lists.
class BrowserListTest : public testing::LayoutTest {};

TEST_P(BrowserListTest, TheTableRowsOfTheLayoutInTableOrder) {
  const auto& rows = browserRowsOf(GetParam());
  std::vector<std::string_view> present, listed;
  for (const BrowserRow& b : browserTable())
    if (b.in(GetParam()).exists()) present.push_back(b.id);
  for (const BrowserRow& b : rows) listed.push_back(b.id);
  EXPECT_EQ(listed, present);

  const Connector c({{"HOME", "/h"}}, platform::Bundle("/b"), GetParam());
  std::vector<std::string_view> resolved;
  for (const Connector::Browser& b : c.browsers()) {
    resolved.push_back(b.id);
    EXPECT_EQ(b.source, Connector::Source::table);
  }
  EXPECT_EQ(resolved, present) << "without a folders file, a connector's browsers are the table's";

  Connector::Browser copy = c.browsers()[0];
  EXPECT_EQ(copy, c.browsers()[0]);
  EXPECT_EQ(std::hash<Connector::Browser>{}(copy),
            std::hash<Connector::Browser>{}(c.browsers()[0]));
  copy.name = "Other";
  EXPECT_NE(copy, c.browsers()[0]);
  EXPECT_NE(std::hash<Connector::Browser>{}(copy),
            std::hash<Connector::Browser>{}(c.browsers()[0]));
}

// Every manifest folder lies where the browser's kind reads it: inside its
// first folder, as NativeMessagingHosts, or on Linux as
// native-messaging-hosts for Firefox's relatives; the rows listed here are
// the exceptions. On macOS everything lies under Application Support, and on
// Linux every Chromium-family folder under the family's config folder, so
// one variable moves them all.
TEST_P(BrowserListTest, ManifestFoldersWhereTheKindExpectsThem) {
  const platform::Layout layout = GetParam();
  const std::set<std::pair<std::string, platform::Layout>> exceptions = {
      {"tor-browser", platform::Layout::macos},  // inside its Mozilla profile folder
      // named after the product, its profiles after the program
      {"glide", platform::Layout::macos},
      {"glide", platform::Layout::linux},
  };
  const std::string home = "/h", config = "/chromium-config";
  Connector c({{"HOME", home}, {"CHROME_CONFIG_HOME", config}}, platform::Bundle("/b"), layout);
  const std::string appSupport = c.baseFolders().folder(platform::Base::appSupport);
  for (const Connector::Browser& b : c.browsers()) {
    SCOPED_TRACE(b.id);
    const std::string manifest = c.manifestURL(b);
    const std::string folder = manifest.substr(0, manifest.rfind('/'));
    const bool linuxFirefox = layout == platform::Layout::linux && b.kind == Kind::firefox;
    const std::string expected =
        b.dataDirs.front() + (linuxFirefox ? "/native-messaging-hosts" : "/NativeMessagingHosts");
    EXPECT_EQ(folder == expected, !exceptions.count({std::string(b.id), layout}))
        << folder << " is " << (folder == expected ? "" : "not ") << "inside its first folder";
    std::vector<std::string> places = b.dataDirs;
    places.push_back(folder);
    for (const std::string& place : places) {
      if (layout == platform::Layout::macos) {
        EXPECT_EQ(place.rfind(appSupport + "/", 0), 0u) << place;
      } else if (b.kind == Kind::chromium) {
        EXPECT_EQ(place.rfind(config + "/", 0), 0u) << place;
      } else {
        EXPECT_NE(place.rfind(config, 0), 0u) << place << ": only the Chromium family follows it";
      }
    }
  }
}

TESSAVIN_FOR_EACH_LAYOUT(BrowserListTest);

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
      {HelperError::untrustedCopy(
           platform::PathTrust{platform::PathTrust::Verdict::changeable, "/srv/apps", ""}),
       "Tessavin Browser Helper does not trust its browser connector, because other users can "
       "change " +
           q + "/srv/apps" + endQ + moveIt},
      {HelperError::untrustedCopy(
           platform::PathTrust{platform::PathTrust::Verdict::changeableByList, "/srv/apps", ""}),
       "Tessavin Browser Helper does not trust its browser connector, because an access list "
       "lets other users change " +
           q + "/srv/apps" + endQ + moveIt},
      {HelperError::untrustedCopy(
           platform::PathTrust{platform::PathTrust::Verdict::groupUnlisted, "/srv/apps", ""}),
       "Tessavin Browser Helper does not trust its browser connector, because a group may change " +
           q + "/srv/apps" + endQ + " and the system does not list who is in it" + moveIt},
      {HelperError::untrustedCopy(
           platform::PathTrust{platform::PathTrust::Verdict::unexaminable, "/srv/apps", ""}),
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
