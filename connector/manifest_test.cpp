#include "connector/manifest.h"

#include <gtest/gtest.h>

#include "connector/connector.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using testing::browser;

Connector withHost(const std::string& host, const std::string& bundleRoot = "/nonexistent-bundle") {
  return Connector({{"HOME", "/h"}, {"TESSAVIN_HELPER_HOST", host}}, platform::Bundle(bundleRoot));
}

TEST(ManifestTest, ChromiumBytes) {
  const std::string want = R"json({
  "allowed_origins": [
    "chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/",
    "chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/"
  ],
  "description": "Tessavin vault bridge (moves encrypted vault bytes only)",
  "name": "com.tessavin.pellorn",
  "path": "/Applications/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host",
  "type": "stdio"
})json";
  const Connector c =
      withHost("/Applications/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host");
  EXPECT_EQ(manifestData(c, c.browser("chrome")), want);
}

// The manifest is written as text where it can be; it must stay byte for
// byte what the JSON library writes of manifest(), whatever the host path
// and the extra IDs (every ASCII byte, JSON's short escapes and the ones it
// lacks, such as a vertical tab).
TEST(ManifestTest, BytesAreTheJsonLibrarysForEveryKindOfPath) {
  std::string everyAscii;
  for (int c = 0; c < 0x80; ++c) everyAscii += static_cast<char>(c);
  testing::TempDir bundle;
  testing::makeBundle(bundle.path(),
                      testing::plistWith("TSExtraChromiumExtensionIDs",
                                         "<array><string>q&quot;b\\s/&#9;t</string></array>"));
  for (const std::string& host :
       {std::string("/plain/host"), std::string("/q\"uote/back\\slash/'apos"),
        std::string("/ctl\b\f\n\r\t\x01\x1f\x7f/end"), std::string("/nul\0in", 8),
        std::string("/caf\xC3\xA9/\xE2\x80\x9Cq\xE2\x80\x9D"), std::string("/a//b/./c/"),
        everyAscii}) {
    for (const std::string& root : {std::string("/nonexistent-bundle"), bundle.path()}) {
      const Connector c = withHost(host, root);
      for (const auto& b : c.browsers())
        EXPECT_EQ(manifestData(c, b),
                  manifest(c, b).dump(2, ' ', false, nlohmann::json::error_handler_t::strict))
            << b.id << " " << host << " " << root;
    }
  }
}

TEST(ManifestTest, FirefoxBytesIgnoreChromiumExtras) {
  testing::TempDir bundle;
  testing::makeBundle(bundle.path(), testing::plistWith("TSExtraChromiumExtensionIDs",
                                                        "<array><string>zz</string></array>"));
  const std::string want = R"json({
  "allowed_extensions": [
    "pellorn@tessavin.com"
  ],
  "description": "Tessavin vault bridge (moves encrypted vault bytes only)",
  "name": "com.tessavin.pellorn",
  "path": "/x/host",
  "type": "stdio"
})json";
  const Connector c = withHost("/x/host", bundle.path());
  EXPECT_EQ(manifestData(c, c.browser("firefox")), want);
}

TEST(ManifestTest, ExtraIdsKeepTheirOrderAndAllChromiumBrowsersMatch) {
  testing::TempDir bundle;
  testing::makeBundle(bundle.path(),
                      testing::plistWith("TSExtraChromiumExtensionIDs",
                                         "<array><string>C</string><string>A</string></array>"));
  Connector c = withHost("/x", bundle.path());
  auto origins = manifest(c, c.browser("brave"))["allowed_origins"];
  EXPECT_EQ(origins, nlohmann::json::array({"chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/",
                                            "chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/",
                                            "chrome-extension://C/", "chrome-extension://A/"}));
  EXPECT_FALSE(manifest(c, c.browser("brave")).contains("allowed_extensions"));
  const std::string chrome = manifestData(c, c.browser("chrome"));
  for (const char* id : {"edge", "brave", "chromium"})
    EXPECT_EQ(manifestData(c, c.browser(id)), chrome) << id;
}

TEST(ManifestTest, HostPathIsEscapedOnlyAsJsonRequires) {
  const Connector quoting = withHost("/a \"q\" b\\c/\xC3\xA9/host");
  const std::string data = manifestData(quoting, quoting.browser("chrome"));
  EXPECT_NE(data.find(R"("path": "/a \"q\" b\\c/)"
                      "\xC3\xA9"
                      R"(/host")"),
            std::string::npos)
      << data;
  EXPECT_EQ(data.find("\\/"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(data)["path"], "/a \"q\" b\\c/\xC3\xA9/host");
}

TEST(ManifestTest, HostPathThatIsNotUtf8CannotBeSerialised) {
  try {
    const Connector notText = withHost("/x/\xFF/host");
    manifestData(notText, notText.browser("chrome"));
    FAIL() << "expected HelperError";
  } catch (const HelperError& e) {
    EXPECT_NE(std::string(e.what()).find("not valid UTF-8"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tessavin
