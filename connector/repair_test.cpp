#include "connector/repair.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "connector/connector.h"
#include "connector/manifest.h"
#include "connector/platform/files.h"
#include "connector/state.h"
#include "testing/faulty_file_system.h"
#include "testing/layouts.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using State = Connector::State;
using testing::browser;
using testing::TempHome;

class RepairMovedTest : public testing::LayoutTest {};

const std::string kOtherCopy =
    "/Volumes/Old/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";

TEST_P(RepairMovedTest, TakesOverManifestsOfOtherCopiesOnly) {
  struct Row {
    const char* name;
    std::string manifest;
    bool rewritten;
  };
  const Row rows[] = {
      {"another copy",
       R"({"path":")" + kOtherCopy + R"(","allowed_extensions":["pellorn@tessavin.com"]})", true},
      {"ends right, wrong app",
       R"({"path":"/Apps/Other.app/Contents/Helpers/pellorn-native-host"})", false},
      {"right app, other executable",
       R"({"path":"/Apps/Tessavin Browser Helper.app/Contents/Helpers/x"})", false},
      {"no path", R"({"allowed_extensions":["pellorn@tessavin.com"]})", false},
      {"not json", "{", false},
  };
  for (const Row& row : rows) {
    TempHome home(GetParam());
    home.install(browser("firefox"));
    Connector c = home.connector();
    testing::writeFile(c.manifestURL(c.browser("firefox")), row.manifest);
    repairMoved(c);
    if (row.rewritten) {
      EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("firefox"))),
                manifestData(c, c.browser("firefox")))
          << row.name;
      EXPECT_EQ(state(c, c.browser("firefox")), State::connected()) << row.name;
    } else {
      EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("firefox"))), row.manifest) << row.name;
    }
  }
}

TEST_P(RepairMovedTest, RewritesOwnPathWithStaleExtensionList) {
  TempHome home(GetParam());
  home.install(browser("chrome"));
  // This copy's host lives inside a bundle, so its own path passes the copy test.
  const std::string bundle = home / "Apps/Tessavin Browser Helper.app";
  testing::makeBundle(bundle, testing::plistWith("TSExtraChromiumExtensionIDs",
                                                 "<array><string>extra</string></array>"));
  const std::string host = bundle + "/Contents/Helpers/pellorn-native-host";
  testing::writeFile(host, "#!/bin/sh\n");
  testing::makeExecutable(host);
  Connector before({{"HOME", home.path()}}, platform::Bundle(home / "none"), GetParam());
  Connector c({{"HOME", home.path()}}, platform::Bundle(bundle), GetParam());
  testing::writeFile(
      c.manifestURL(c.browser("chrome")),
      R"({"path":")" + host +
          R"(","allowed_origins":["chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/"]})");
  ASSERT_EQ(state(c, c.browser("chrome")), State::otherHost(host));
  repairMoved(c);
  EXPECT_EQ(state(c, c.browser("chrome")), State::connected());
}

TEST_P(RepairMovedTest, DoesNothingWithoutAHostAndNeverCreatesAManifest) {
  TempHome home(GetParam());
  home.install(browser("chrome"));
  home.install(browser("edge"));
  const std::string manifest = R"({"path":")" + kOtherCopy + R"("})";
  Connector noHost({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", home / "absent"}},
                   platform::Bundle("/b"), GetParam());
  testing::writeFile(noHost.manifestURL(noHost.browser("chrome")), manifest);
  repairMoved(noHost);
  EXPECT_EQ(testing::readFile(noHost.manifestURL(noHost.browser("chrome"))), manifest);

  Connector c = home.connector();
  repairMoved(c);
  EXPECT_EQ(state(c, c.browser("chrome")), State::connected());
  EXPECT_FALSE(testing::exists(c.manifestURL(c.browser("edge"))))
      << "repair never creates a manifest";
}

TEST_P(RepairMovedTest, AFailedWriteDoesNotStopTheOthers) {
  TempHome home(GetParam());
  home.install(browser("chrome"));
  home.install(browser("firefox"));
  auto files = std::make_shared<testing::FaultyFileSystem>();
  files->fail(testing::FaultyFileSystem::Call::replace, home.dataDir(browser("chrome")), EROFS);
  Connector c = home.connector(files);
  const std::string manifest = R"({"path":")" + kOtherCopy + R"("})";
  testing::writeFile(c.manifestURL(c.browser("chrome")), manifest);
  testing::writeFile(c.manifestURL(c.browser("firefox")), manifest);
  repairMoved(c);
  EXPECT_EQ(files->fired(), 1);
  EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("chrome"))), manifest);
  EXPECT_EQ(state(c, c.browser("firefox")), State::connected());
}

TESSAVIN_FOR_EACH_LAYOUT(RepairMovedTest);

}  // namespace
}  // namespace tessavin
