#include "connector/connector.h"

#include <gtest/gtest.h>

#include "connector/platform/home.h"
#include "connector/testing/temp_home.h"

namespace tessavin {
namespace {

using testing::TempDir;
using testing::TempHome;

const std::string kChromeFile = "/Library/Application Support/Google/Chrome/NativeMessagingHosts/"
                                "com.tessavin.pellorn.json";

TEST(ConnectorConfigTest, HomeComesFromTheEnvironmentOrTheAccount) {
  platform::Bundle bundle("/Applications/Tessavin Browser Helper.app");
  EXPECT_EQ(Connector({{"HOME", "/tmp/h"}}, bundle).manifestURL(testing::browser("chrome")),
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
  struct Row { const char* name; platform::Environment env; std::string want; };
  const Row rows[] = {
      {"unset", {{"HOME", "/h"}}, inBundle},
      {"empty", {{"HOME", "/h"}, {"TESSAVIN_HELPER_HOST", ""}}, inBundle},
      {"relative, kept as is", {{"HOME", "/h"}, {"TESSAVIN_HELPER_HOST", "host"}}, "host"},
      {"with trailing slash, kept", {{"HOME", "/h"}, {"TESSAVIN_HELPER_HOST", "/x/"}}, "/x/"},
  };
  for (const Row& row : rows) EXPECT_EQ(Connector(row.env, bundle).hostPath(), row.want) << row.name;
  EXPECT_EQ(Connector({}, platform::Bundle("/b/")).hostPath(),
            "/b/Contents/Helpers/pellorn-native-host");
}

TEST(ConnectorConfigTest, ExtraChromiumIdsFromTheBundle) {
  const std::string a = "fkbmohdlajcpgeinfkbmohdlajcpgein", b = "pgcoakimebhjdnlfpgcoakimebhjdnlf";
  struct Row { const char* name; std::string plist; std::vector<std::string> want; };
  const Row rows[] = {
      {"no key", testing::plistWith("Other", "<string>x</string>"), {a, b}},
      {"no Info.plist at all", "", {a, b}},
      {"not a property list", "garbage{", {a, b}},
      {"duplicates and empties skipped",
       testing::plistWith("TSExtraChromiumExtensionIDs",
                          "<array><string>x</string><string></string><string>x</string><string>" + a +
                              "</string><string>y</string></array>"),
       {a, b, "x", "y"}},
      {"a single string is ignored",
       testing::plistWith("TSExtraChromiumExtensionIDs", "<string>x</string>"), {a, b}},
      {"a dictionary is ignored",
       testing::plistWith("TSExtraChromiumExtensionIDs", "<dict><key>x</key><string>x</string></dict>"),
       {a, b}},
      {"an array with a number is ignored whole",
       testing::plistWith("TSExtraChromiumExtensionIDs",
                          "<array><string>x</string><integer>3</integer></array>"),
       {a, b}},
      {"leading space is a distinct id",
       testing::plistWith("TSExtraChromiumExtensionIDs", "<array><string> x</string><string>x</string></array>"),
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

TEST(ConnectorConfigTest, ManifestLocations) {
  Connector c({{"HOME", "/h"}}, platform::Bundle("/b"));
  struct Row { const char* id; const char* want; };
  const Row rows[] = {
      {"chrome", "/h/Library/Application Support/Google/Chrome/NativeMessagingHosts"},
      {"edge", "/h/Library/Application Support/Microsoft Edge/NativeMessagingHosts"},
      {"brave", "/h/Library/Application Support/BraveSoftware/Brave-Browser/NativeMessagingHosts"},
      {"chromium", "/h/Library/Application Support/Chromium/NativeMessagingHosts"},
      {"firefox", "/h/Library/Application Support/Mozilla/NativeMessagingHosts"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(c.manifestURL(testing::browser(row.id)), std::string(row.want) + "/com.tessavin.pellorn.json")
        << row.id;
  EXPECT_EQ(testing::browser("chrome").manifestDir(), "Google/Chrome/NativeMessagingHosts");
}

TEST(ConnectorConfigTest, BrowserTableOrderAndValueSemantics) {
  std::vector<std::string> ids;
  for (const auto& b : Connector::browsers) ids.push_back(b.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"chrome", "edge", "brave", "chromium", "firefox"}));
  Connector::Browser copy = Connector::browsers[0];
  EXPECT_EQ(copy, Connector::browsers[0]);
  EXPECT_EQ(std::hash<Connector::Browser>{}(copy), std::hash<Connector::Browser>{}(Connector::browsers[0]));
  copy.name = "Other";
  EXPECT_NE(copy, Connector::browsers[0]);
}

TEST(ConnectorConfigTest, MissingHostSentence) {
  HelperError e = HelperError::missingHost("/A b/host");
  EXPECT_STREQ(e.what(),
               "The browser connector is missing from this copy of Tessavin Browser Helper (/A b/host). "
               "Download it again from tessavin.com/browser-helper.");
  EXPECT_EQ(e.path(), "/A b/host");
}

}  // namespace
}  // namespace tessavin
