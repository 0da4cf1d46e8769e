// Every way the disk can fail the connector, through the fault-injecting
// file system, and other programs changing files between our read and our
// change. None of this needs root.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "connector/connect.h"
#include "connector/connector.h"
#include "connector/disconnect.h"
#include "connector/platform/files.h"
#include "connector/repair.h"
#include "connector/state.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

namespace fs = std::filesystem;
using Call = testing::FaultyFileSystem::Call;
using State = Connector::State;
using testing::browser;
using testing::TempHome;

// The faults below name folders of the macOS layout, so every home here uses it.
const std::string kQ = "\xE2\x80\x9C", kEndQ = "\xE2\x80\x9D";
const std::string kOtherCopy =
    "/Volumes/Old/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";
const std::string kTheirs = R"({"path":"/opt/other/host"})";

std::string folderOf(const Connector& c, const char* id) {
  return platform::parentPath(c.manifestURL(c.browser(id)));
}

// No file whose name holds ".tmp" anywhere under `root`.
std::vector<std::string> temporariesUnder(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().find(".tmp") != std::string::npos) found.push_back(e.path());
  return found;
}

TEST(ConnectFaultTest, EachFailureIsOneErrorAndLaterBrowsersAreUntouched) {
  struct Row {
    const char* name;
    Call call;
    const char* match;
    int code;
    std::string (*sentence)(const Connector&);
    State chrome;  // afterwards
  };
  const Row rows[] = {
      {"folder cannot be made", Call::createDirectories, "Google/Chrome", ENOSPC,
       [](const Connector& c) {
         return "Could not create the folder " + kQ + folderOf(c, "chrome") + kEndQ +
                ": No space left on device.";
       },
       State::off()},
      {"manifest cannot be saved", Call::replace, "Google/Chrome", EACCES,
       [](const Connector& c) {
         return "Could not save " + kQ + c.manifestURL(c.browser("chrome")) + kEndQ +
                ": Permission denied.";
       },
       State::off()},
      {"second browser cannot be saved", Call::replace, "Mozilla", EDQUOT,
       [](const Connector& c) {
         return "Could not save " + kQ + c.manifestURL(c.browser("firefox")) + kEndQ +
                ": Disk quota exceeded.";
       },
       State::connected()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome home(platform::Layout::macos);
    home.install(browser("chrome"));
    home.install(browser("firefox"));
    auto files = std::make_shared<testing::FaultyFileSystem>();
    files->fail(row.call, row.match, row.code);
    Connector c = home.connector(files);
    try {
      connectAll(c);
      ADD_FAILURE() << "no error";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.code(), row.code);
      EXPECT_EQ(std::string(e.what()), row.sentence(c));
    }
    EXPECT_EQ(state(c, c.browser("chrome")), row.chrome);
    EXPECT_EQ(state(c, c.browser("firefox")), State::off());
    EXPECT_EQ(temporariesUnder(home.path()), std::vector<std::string>{});
  }
}

TEST(ConnectFaultTest, TheTestsDecideWhatIsWritten) {
  TempHome home(platform::Layout::macos);
  home.install(browser("chrome"));
  home.install(browser("firefox"));
  auto files = std::make_shared<testing::FaultyFileSystem>();
  files->fail(Call::isDirectory, "Google/Chrome", ENOENT, 1, 0);
  Connector c = home.connector(files);
  auto written = connectAll(c);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].id, "firefox") << "a browser that does not look installed is skipped";
  EXPECT_FALSE(testing::exists(folderOf(c, "chrome")));

  auto noHost = std::make_shared<testing::FaultyFileSystem>();
  noHost->fail(Call::isExecutable, "", EACCES, 1, 0);
  EXPECT_THROW(connectAll(home.connector(noHost)), HelperError);
}

TEST(StateFaultTest, AnUnreadableManifestIsOff) {
  TempHome home(platform::Layout::macos);
  home.install(browser("chrome"));
  auto files = std::make_shared<testing::FaultyFileSystem>();
  files->fail(Call::read, "Google/Chrome", EIO);
  Connector c = home.connector(files);
  connectAll(c);
  EXPECT_EQ(state(c, c.browser("chrome")), State::off());
  EXPECT_EQ(state(c, c.browser("chrome")), State::connected()) << "the fault fired once";
}

TEST(DisconnectFaultTest, ManifestsThatStayAreNamedWithTheReason) {
  testing::ConnectedHome t({"chrome", "edge", "firefox"});
  const Connector& c = t.connector;
  t.files->fail(Call::remove, "Google/Chrome", EROFS);
  t.files->fail(Call::read, "Microsoft Edge", EIO);
  auto stayed = disconnectAll(c);
  ASSERT_EQ(stayed.size(), 2u) << "a manifest that cannot be read may be ours: it stays";
  EXPECT_EQ(stayed[0].path(), c.manifestURL(c.browser("chrome")));
  EXPECT_EQ(stayed[0].code(), EROFS);
  EXPECT_EQ(std::string(stayed[0].what()), "Could not remove " + kQ +
                                               c.manifestURL(c.browser("chrome")) + kEndQ +
                                               ": Read-only file system.");
  EXPECT_EQ(stayed[1].path(), c.manifestURL(c.browser("edge")));
  EXPECT_EQ(std::string(stayed[1].what()), "Could not read " + kQ +
                                               c.manifestURL(c.browser("edge")) + kEndQ + ": " +
                                               std::strerror(EIO) + ".");
  EXPECT_EQ(state(c, c.browser("chrome")), State::connected());
  EXPECT_EQ(state(c, c.browser("edge")), State::connected());
  EXPECT_EQ(state(c, c.browser("firefox")), State::off()) << "every browser is tried";
  EXPECT_TRUE(disconnectAll(c).empty()) << "the fault fired once: now it goes";
  EXPECT_EQ(state(c, c.browser("chrome")), State::off());
}

TEST(RaceTest, DisconnectRemovesOnlyTheFileItRead) {
  struct Row {
    const char* name;
    void (*swap)(const TempHome&, const std::string& manifest);
    bool reported;  // as a manifest that stayed
  };
  const Row rows[] = {
      // Read and judged afresh: not ours, so it stays, and that is no failure.
      {"ours renamed away, another program's put in its place",
       [](const TempHome&, const std::string& m) {
         fs::rename(m, m + ".moved");
         testing::writeFile(m, kTheirs);
       },
       false},
      {"folder swapped for a link to someone else's folder",
       [](const TempHome& h, const std::string& m) {
         const std::string folder = platform::parentPath(m);
         testing::writeFile(h / "victim/" + platform::fileName(m),
                            R"({"path":")" + kOtherCopy + R"("})");
         fs::rename(folder, folder + ".moved");
         fs::create_directory_symlink(h / "victim", folder);
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ConnectedHome t({"chrome"});
    const std::string manifest = t.connector.manifestURL(t.connector.browser("chrome"));
    t.files->beforeChange = [&](const std::string& path) {
      if (path == manifest) row.swap(t.home, manifest);
    };
    const std::string before = testing::readFile(manifest);
    auto stayed = disconnectAll(t.connector);
    ASSERT_EQ(stayed.size(), row.reported ? 1u : 0u);
    if (row.reported) {
      EXPECT_EQ(stayed[0].code(), platform::kChangedMeanwhile);
    }
    EXPECT_TRUE(testing::exists(manifest)) << "what is there now is not what was judged";
    EXPECT_NE(testing::readFile(manifest), before);
  }
}

TEST(RaceTest, DisconnectJudgesAManifestRewrittenMeanwhileAfresh) {
  testing::ConnectedHome t({"chrome"});
  const std::string manifest = t.connector.manifestURL(t.connector.browser("chrome"));
  int swaps = 0;
  // Another copy of the helper replaces it, twice, and then someone else
  // removes it before we do.
  t.files->beforeChange = [&](const std::string& path) {
    if (path != manifest) return;
    if (++swaps <= 2)
      ASSERT_TRUE(platform::posixFileSystem()
                      ->replaceFile(manifest, R"({"path":")" + kOtherCopy + R"("})")
                      .ok());
    else
      fs::remove(manifest);
  };
  EXPECT_TRUE(disconnectAll(t.connector).empty());
  EXPECT_EQ(swaps, 3);
  EXPECT_FALSE(testing::exists(manifest));
}

TEST(RaceTest, RepairOverwritesOnlyTheManifestItJudged) {
  TempHome home(platform::Layout::macos);
  home.install(browser("chrome"));
  home.install(browser("firefox"));
  auto files = std::make_shared<testing::FaultyFileSystem>();
  Connector c = home.connector(files);
  const std::string old = R"({"path":")" + kOtherCopy + R"("})";
  for (const char* id : {"chrome", "firefox"})
    testing::writeFile(c.manifestURL(c.browser(id)), old);
  const std::string chrome = c.manifestURL(c.browser("chrome"));
  files->beforeChange = [&](const std::string& path) {
    if (path != chrome) return;
    fs::rename(chrome, chrome + ".moved");
    testing::writeFile(chrome, kTheirs);
  };
  repairMoved(c);
  EXPECT_EQ(testing::readFile(chrome), kTheirs) << "swapped in after the read: left alone";
  EXPECT_EQ(state(c, c.browser("firefox")), State::connected());
  EXPECT_EQ(temporariesUnder(home.path()), std::vector<std::string>{});
}

TEST(RaceTest, ConnectWritesIntoTheFolderItMadeOrNowhere) {
  TempHome home(platform::Layout::macos);
  home.install(browser("chrome"));
  auto files = std::make_shared<testing::FaultyFileSystem>();
  Connector c = home.connector(files);
  const std::string folder = folderOf(c, "chrome");
  files->beforeChange = [&](const std::string&) {
    fs::rename(folder, folder + ".moved");
    fs::create_directories(home / "elsewhere");
    fs::create_directory_symlink(home / "elsewhere", folder);
  };
  try {
    connectAll(c);
    ADD_FAILURE() << "no error";
  } catch (const HelperError& e) {
    EXPECT_EQ(e.code(), platform::kChangedMeanwhile);
    EXPECT_EQ(std::string(e.what()), "Could not save " + kQ + c.manifestURL(c.browser("chrome")) +
                                         kEndQ +
                                         ": another program moved or replaced it meanwhile.");
  }
  EXPECT_EQ(testing::listFolder(home / "elsewhere"), std::vector<std::string>{});
  EXPECT_EQ(testing::listFolder(folder + ".moved"), std::vector<std::string>{});
  EXPECT_EQ(temporariesUnder(home.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tessavin
