// The window's model over a home full of hostile files: building it (which
// repairs and takes the first readings), refreshing and connecting finish and
// report what is there, and a linked manifest's target is never written.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/model/helper_model.h"
#include "connector/platform/files.h"
#include "testing/temp_home.h"

namespace tessavin::app {
namespace {

namespace fs = std::filesystem;
using State = Connector::State;
using Vault = Connector::VaultState;
using testing::browser;
using testing::TempHome;

const std::string kOtherCopy =
    "/Volumes/Old/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";

void socketAt(const std::string& path) {
  const std::string shortPath = "/tmp/tsv-model-sock-" + std::to_string(::getpid());
  ::unlink(shortPath.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, shortPath.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  fs::rename(shortPath, path);
}

TEST(ModelUnderHostileFilesTest, ReadingsRepairAndConnectFinishAndSayWhatIsThere) {
  TempHome home;
  for (const auto& b : home.browsers()) home.install(b);
  Connector c = home.connector();
  auto manifest = [&](const char* id) { return c.manifestURL(c.browser(id)); };
  for (const auto& b : c.browsers())
    std::filesystem::create_directories(platform::parentPath(c.manifestURL(b)));
  ASSERT_EQ(::mkfifo(manifest("chrome").c_str(), 0644), 0);
  socketAt(manifest("edge"));
  fs::create_symlink("/nonexistent/manifest.json", manifest("brave"));
  testing::writeFile(manifest("chromium") + "/inside", "");
  // Firefox's manifest is a link to a file that names another copy of the
  // helper: repair replaces the link and leaves that file alone.
  const std::string elsewhere = home / "elsewhere.json";
  const std::string oldCopy =
      R"({"path":")" + kOtherCopy + R"(","allowed_extensions":["pellorn@tessavin.com"]})";
  testing::writeFile(elsewhere, oldCopy);
  fs::create_symlink(elsewhere, manifest("firefox"));
  const std::string vault = c.vaultCandidates()[0];
  std::filesystem::create_directories(platform::parentPath(vault));
  ASSERT_EQ(::mkfifo(vault.c_str(), 0644), 0);

  HelperModel model(c);
  // The browsers after the first five have empty manifest folders.
  std::vector<State> want(c.browsers().size(), State::off());
  want[4] = State::connected();
  ASSERT_EQ(model.states.get().size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(model.states.get()[i].second, want[i]) << model.states.get()[i].first.id;
  EXPECT_EQ(model.vault.get().vaultCase(), Vault::Case::blocked);
  EXPECT_NE(model.vault.get().text().find("not a regular file"), std::string::npos)
      << model.vault.get().text();
  EXPECT_EQ(testing::readFile(elsewhere), oldCopy);
  EXPECT_FALSE(fs::is_symlink(manifest("firefox")));

  model.refresh();
  EXPECT_EQ(model.states.get()[0].second, State::off());

  // Connecting replaces the FIFO, the socket and the dangling link, then
  // stops at the folder standing where Chromium's manifest belongs.
  model.connect();
  ASSERT_TRUE(model.error.get().has_value());
  EXPECT_EQ(*model.error.get(),
            "Could not save \xE2\x80\x9C" + manifest("chromium") + "\xE2\x80\x9D: Is a directory.");
  for (const char* id : {"chrome", "edge", "brave"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(manifest(id)))) << id;
    const auto& states = model.states.get();
    auto reading = std::find_if(states.begin(), states.end(),
                                [&](const auto& pair) { return pair.first.id == id; });
    ASSERT_NE(reading, states.end()) << id;
    EXPECT_EQ(reading->second, State::connected()) << id;
  }
  EXPECT_EQ(testing::listFolder(manifest("chromium")), std::vector<std::string>{"inside"});
}

}  // namespace
}  // namespace tessavin::app
