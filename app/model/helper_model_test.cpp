#include "app/model/helper_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connector/manifest.h"
#include "connector/platform/files.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_home.h"

namespace tessavin::app {
namespace {

using State = Connector::State;
using Vault = Connector::VaultState;
using testing::browser;
using testing::TempHome;
namespace fs = std::filesystem;

const std::string kDisconnected =
    "Disconnected. The Tessavin extension can no longer reach your vault.";
const std::string kOtherCopy =
    "/Volumes/Old/Tessavin Browser Helper.app/Contents/Helpers/pellorn-native-host";

// A manifest that names some other program's host: read as otherHost and
// left alone by the repair.
std::string foreignManifest() { return R"({"path":"/opt/elsewhere/host"})"; }

std::vector<std::string> ids(const std::vector<HelperModel::BrowserState>& pairs) {
  std::vector<std::string> result;
  for (const auto& pair : pairs) result.emplace_back(pair.first.id);
  return result;
}

// A connector whose host executable does not exist.
Connector withoutHost(const TempHome& home) {
  return Connector({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", home / "absent/host"}},
                   platform::Bundle(home / "no-bundle"));
}

TEST(HelperModelTest, FirstReadingOnAnEmptyMachine) {
  TempHome home;
  HelperModel model(home.connector());
  ASSERT_EQ(model.states().size(), home.browsers().size());
  for (std::size_t i = 0; i < home.browsers().size(); ++i) {
    EXPECT_EQ(model.states()[i].first, model.connector().browsers()[i]);
    EXPECT_EQ(model.states()[i].first.id, home.browsers()[i].id);
    EXPECT_EQ(model.states()[i].second, State::notInstalled());
  }
  EXPECT_TRUE(model.installed().empty());
  EXPECT_FALSE(model.allConnected());
  EXPECT_FALSE(model.anyConnected());
  EXPECT_EQ(model.vault(), Vault::missing());
  EXPECT_EQ(model.message(), std::nullopt);
  EXPECT_EQ(model.error(), std::nullopt);
}

TEST(HelperModelTest, DerivedValuesFollowTheInstalledBrowsers) {
  enum Setup { off, connected, foreign };
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, Setup>> browsers;
    std::vector<std::string> installed;
    bool all, any;
  };
  const Row rows[] = {
      {"one connected, one off",
       {{"chrome", connected}, {"firefox", off}},
       {"chrome", "firefox"},
       false,
       true},
      {"all connected",
       {{"edge", connected}, {"chromium", connected}},
       {"edge", "chromium"},
       true,
       true},
      {"another program's host", {{"chromium", foreign}}, {"chromium"}, false, false},
      {"other host beside connected",
       {{"chrome", foreign}, {"edge", connected}},
       {"chrome", "edge"},
       false,
       true},
      {"none connected", {{"firefox", off}}, {"firefox"}, false, false},
      {"further browsers in table order",
       {{"waterfox", connected}, {"vivaldi", off}, {"chrome", connected}},
       {"chrome", "vivaldi", "waterfox"},
       false,
       true},
  };
  for (const Row& row : rows) {
    TempHome home;
    Connector c = home.connector();
    for (const auto& [id, setup] : row.browsers) {
      home.install(browser(id));
      if (setup == connected)
        testing::writeFile(c.manifestURL(c.browser(id)), manifestData(c, c.browser(id)));
      if (setup == foreign) testing::writeFile(c.manifestURL(c.browser(id)), foreignManifest());
    }
    HelperModel model(c);
    EXPECT_EQ(ids(model.installed()), row.installed) << row.name;
    EXPECT_EQ(model.allConnected(), row.all) << row.name;
    EXPECT_EQ(model.anyConnected(), row.any) << row.name;
  }
}

TEST(HelperModelTest, ConnectSaysWhatToRestart) {
  struct Row {
    const char* name;
    std::vector<const char*> installed;
    std::optional<std::string> message;
    bool ownFolder = false;  // and a folder of the user's folders file
  };
  const Row rows[] = {
      {"no browser", {}, std::nullopt},
      {"only Firefox", {"firefox"}, "Connected. Restart Firefox to finish."},
      {"only Chrome", {"chrome"}, "Connected. Restart Google Chrome to finish."},
      {"two", {"chrome", "firefox"}, "Connected. Restart your browsers to finish."},
      {"only Chrome Beta", {"chrome-beta"}, "Connected. Restart Google Chrome Beta to finish."},
      // Its name is a folder, not a browser one could restart.
      {"only a folder of one's own", {}, "Connected. Restart your browsers to finish.", true},
  };
  for (const Row& row : rows) {
    TempHome home;
    for (const char* id : row.installed) home.install(browser(id));
    if (row.ownFolder) {
      testing::writeFile(platform::BaseFolders(home.layout(), home.path(), home.env())
                             .resolve(foldersFileLocation(home.layout())),
                         "chromium ~/fork/NativeMessagingHosts\n");
      std::filesystem::create_directories(home / "fork");
    }
    HelperModel model(home.connector());
    // An earlier message does not survive a connect that connects nothing.
    model.disconnect();
    model.connect();
    EXPECT_EQ(model.message(), row.message) << row.name;
    EXPECT_EQ(model.error(), std::nullopt) << row.name;
    EXPECT_EQ(model.allConnected(), !row.installed.empty() || row.ownFolder)
        << row.name << ": refreshed after connecting";
  }
}

TEST(HelperModelTest, AFailedRemovalIsTheErrorAndNeverTheDisconnectedMessage) {
  using Call = testing::FaultyFileSystem::Call;
  TempHome home;
  home.install(browser("chrome"));
  home.install(browser("firefox"));
  auto files = std::make_shared<testing::FaultyFileSystem>();
  Connector c = home.connector(files);
  HelperModel model(c);
  model.connect();
  files->fail(Call::remove, c.manifestURL(c.browser("chrome")), EROFS);
  files->fail(Call::remove, c.manifestURL(c.browser("firefox")), EACCES);
  model.disconnect();
  const std::string q = "\xE2\x80\x9C", endQ = "\xE2\x80\x9D";
  EXPECT_EQ(model.error(), "Could not remove " + q + c.manifestURL(c.browser("chrome")) + endQ +
                               ": Read-only file system.\nCould not remove " + q +
                               c.manifestURL(c.browser("firefox")) + endQ + ": Permission denied.");
  EXPECT_EQ(model.message(), std::nullopt) << "the extension can still reach the vault";
  EXPECT_TRUE(model.allConnected()) << "refreshed after failing";

  // Once the removal goes through, the message is back and the error stays.
  model.disconnect();
  EXPECT_EQ(model.message(), kDisconnected);
  EXPECT_TRUE(model.error().has_value());
  EXPECT_FALSE(model.anyConnected());
}

TEST(HelperModelTest, MessageAndErrorAreIndependent) {
  TempHome home;
  home.install(browser("chrome"));
  const Connector noHost = withoutHost(home);
  HelperModel model(noHost);

  model.disconnect();
  model.connect();
  ASSERT_TRUE(model.error().has_value());
  EXPECT_EQ(*model.error(), HelperError::missingHost(noHost.hostPath()).what());
  EXPECT_EQ(model.message(), kDisconnected) << "a failed connect keeps the message";
  EXPECT_EQ(model.states()[0].second, State::off()) << "refreshed after failing";

  // Someone else connects Chrome; disconnecting keeps the error line.
  testing::writeFile(noHost.manifestURL(noHost.browser("chrome")),
                     manifestData(noHost, noHost.browser("chrome")));
  model.refresh();
  EXPECT_TRUE(model.anyConnected());
  model.disconnect();
  EXPECT_FALSE(model.anyConnected());
  EXPECT_EQ(model.message(), kDisconnected);
  EXPECT_EQ(*model.error(), HelperError::missingHost(noHost.hostPath()).what());
}

// A host that may not be registered: the window shows the command line's
// sentence, and its repair at start changed nothing.
TEST(HelperModelTest, ARefusedHostIsTheErrorAndIsNotRepairedTo) {
  testing::TempDir d;
  fs::create_directories(d / "shared");
  ::chmod((d / "shared").c_str(), 01777);
  const std::string program = testing::makeProgramBundle(d / "shared/mine/b.app");
  struct Row {
    const char* name;
    platform::Environment variables;
    platform::Bundle bundle;
    std::string error;
  };
  const Row rows[] = {
      {"a relative host path",
       {{"TESSAVIN_HELPER_HOST", "host"}},
       platform::Bundle("/b"),
       HelperError::relativeHost("host").what()},
      {"a bundle below a shared sticky folder",
       {},
       platform::Bundle::containing(program),
       HelperError::sharedFolder(d / "shared").what()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.variables.empty() && !testing::runningAsRoot()) {
      std::printf("skipped \"%s\": only root can own a shared sticky folder\n", row.name);
      continue;
    }
    TempHome home;
    home.install(browser("chrome"));
    platform::Environment env = row.variables;
    env["HOME"] = home.path();
    const Connector c(env, row.bundle);
    testing::writeFile(c.manifestURL(c.browser("chrome")), R"({"path":")" + kOtherCopy + R"("})");
    HelperModel model(c);
    EXPECT_EQ(model.states()[0].second, State::otherHost(kOtherCopy));
    model.connect();
    EXPECT_EQ(model.error(), row.error);
    EXPECT_EQ(model.states()[0].second, State::otherHost(kOtherCopy));
  }
}

// Every text the model shows goes through its translation as a frame and
// the texts that fill it: its own messages, the connector's refusals and
// file failures, and another user's home.
TEST(HelperModelTest, MessagesAndErrorsGoThroughTheTranslation) {
  const auto bracketed = [](const Sentence& sentence) {
    std::string text = "[" + std::string(sentence.frame) + "]";
    for (const auto& part : sentence.args) text += "(" + part.text + ")";
    return text;
  };
  struct Row {
    const char* name;
    std::function<void(testing::ConnectedHome&)> setup;
    bool disconnect;
    std::string message, error;
  };
  using Call = testing::FaultyFileSystem::Call;
  const Row rows[] = {
      {"one browser connected", [](auto&) {}, false,
       std::string("[") + sentences::kConnectedOne + "](Google Chrome)", ""},
      {"disconnected", [](auto&) {}, true, std::string("[") + sentences::kDisconnected + "]", ""},
      {"a manifest that cannot be saved", [](auto& t) { t.files->fail(Call::replace, "", EROFS); },
       false, "",
       std::string("[") + sentences::kCouldNotSave + "](" + "%PATH%)(Read-only file system)"},
      {"another user's home", [](auto& t) { t.files->owner = ::geteuid() + 1; }, true, "",
       std::string("[") + sentences::kForeignHome + "]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ConnectedHome t({"chrome"});
    HelperModel model(t.connector);
    model.setTranslation(bracketed);
    row.setup(t);
    if (row.disconnect)
      model.disconnect();
    else
      model.connect();
    EXPECT_EQ(model.message().value_or(""), row.message);
    std::string error = row.error;
    if (const auto at = error.find("%PATH%"); at != std::string::npos)
      error.replace(at, 6, t.connector.manifestURL(t.connector.browser("chrome")));
    EXPECT_EQ(model.error().value_or("").substr(0, error.size()), error);
  }
}

TEST(HelperModelTest, ASuccessfulConnectClearsTheError) {
  TempHome home;
  home.install(browser("edge"));
  // The host appears only after the first attempt.
  const std::string hostPath = home / "later/pellorn-native-host";
  HelperModel model(Connector({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", hostPath}},
                              platform::Bundle(home / "no-bundle")));
  model.connect();
  ASSERT_TRUE(model.error().has_value());
  testing::writeFile(hostPath, "#!/bin/sh\n");
  testing::makeExecutable(hostPath);
  model.connect();
  EXPECT_EQ(model.error(), std::nullopt);
  EXPECT_EQ(model.message(), "Connected. Restart Microsoft Edge to finish.");
}

TEST(HelperModelTest, RefreshReadsAfreshAndLeavesTheFeedbackAlone) {
  TempHome home;
  home.install(browser("edge"));
  Connector c = home.connector();
  HelperModel model(c);
  model.connect();
  model.message = std::string("kept");
  model.error = std::string("kept too");

  testing::writeFile(c.vaultCandidates()[1], "vault");
  ASSERT_TRUE(std::filesystem::remove(c.manifestURL(c.browser("edge"))));
  model.refresh();
  EXPECT_EQ(model.vault(), Vault::found(c.vaultCandidates()[1]));
  EXPECT_FALSE(model.anyConnected());
  EXPECT_EQ(model.message(), "kept");
  EXPECT_EQ(model.error(), "kept too");
}

TEST(HelperModelTest, BlockedVaultIsRead) {
  TempHome home;
  Connector c = home.connector();
  // A directory where the vault should be cannot be read, not even by root.
  testing::writeFile(c.vaultCandidates()[0] + "/inside", "");
  HelperModel model(c);
  EXPECT_EQ(model.vault().vaultCase(), Vault::Case::blocked);
}

TEST(HelperModelTest, RepairsMovedManifestsBeforeTheFirstReading) {
  TempHome home;
  home.install(browser("chrome"));
  home.install(browser("firefox"));
  Connector c = home.connector();
  testing::writeFile(c.manifestURL(c.browser("chrome")), R"({"path":")" + kOtherCopy + R"("})");
  testing::writeFile(c.manifestURL(c.browser("firefox")), foreignManifest());

  HelperModel model(c);
  EXPECT_EQ(model.states()[0].second, State::connected());
  EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("chrome"))),
            manifestData(c, c.browser("chrome")));
  EXPECT_EQ(model.states()[4].second, State::otherHost("/opt/elsewhere/host"));
}

// What an observer sees each time the model announces a change.
struct Announcement {
  std::optional<std::string> message;
  std::optional<std::string> error;
  std::size_t states;
};

TEST(HelperModelTest, AnnouncesEveryAssignmentOnceItIsStored) {
  TempHome home;
  home.install(browser("firefox"));
  HelperModel model(home.connector());
  std::vector<Announcement> heard;
  Subscription subscription = model.changed.subscribe([&] {
    heard.push_back({model.message(), model.error(), model.states().size()});
  });

  model.refresh();
  EXPECT_EQ(heard.size(), 3u) << "states, notes, vault";

  heard.clear();
  model.error = std::string("before");
  model.connect();
  // error, message, states, notes, vault: each announced once the new value
  // holds, so an observer reads it.
  ASSERT_EQ(heard.size(), 6u);
  EXPECT_EQ(heard[0].error, "before");
  EXPECT_EQ(heard[1].error, std::nullopt);
  EXPECT_EQ(heard[1].message, std::nullopt);
  EXPECT_EQ(heard[2].message, "Connected. Restart Firefox to finish.");

  heard.clear();
  model.disconnect();
  EXPECT_EQ(heard.size(), 4u) << "message, states, notes, vault";

  heard.clear();
  model.message = model.message();
  EXPECT_EQ(heard.size(), 1u) << "an assignment of the same value is announced too";

  subscription.reset();
  model.refresh();
  EXPECT_EQ(heard.size(), 1u) << "nothing after unsubscribing";
}

TEST(HelperModelTest, ValueStreamsStartWithTheCurrentValue) {
  TempHome home;
  HelperModel model(home.connector());
  std::vector<std::optional<std::string>> messages;
  std::vector<Vault::Case> vaults;
  Subscription m = model.message.subscribe([&](const auto& value) { messages.push_back(value); });
  Subscription v =
      model.vault.subscribe([&](const Vault& value) { vaults.push_back(value.vaultCase()); });
  model.disconnect();
  testing::writeFile(home.connector().vaultCandidates()[0], "");
  model.refresh();
  EXPECT_EQ(messages, (std::vector<std::optional<std::string>>{std::nullopt, kDisconnected}));
  EXPECT_EQ(vaults, (std::vector<Vault::Case>{Vault::Case::missing, Vault::Case::missing,
                                              Vault::Case::found}));
}

TEST(SignalTest, ObserversMayUnsubscribeWhileItIsSent) {
  Signal<int> signal;
  std::vector<std::string> calls;
  Subscription second;
  Subscription first = signal.subscribe([&](int n) {
    calls.push_back("first " + std::to_string(n));
    second.reset();
  });
  second = signal.subscribe([&](int n) { calls.push_back("second " + std::to_string(n)); });
  Subscription third;
  Subscription adder = signal.subscribe([&](int) {
    if (!third.isActive())
      third = signal.subscribe([&](int n) { calls.push_back("third " + std::to_string(n)); });
  });
  signal.send(1);
  signal.send(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "first 2", "third 2"}));
}

TEST(SignalTest, ASubscriptionMayOutliveItsSignal) {
  Subscription subscription;
  auto captured = std::make_shared<int>(0);
  {
    Signal<> signal;
    subscription = signal.subscribe([captured] {});
    EXPECT_EQ(captured.use_count(), 2) << "the signal holds its observer";
  }
  EXPECT_EQ(captured.use_count(), 1) << "the observer goes with its signal";
  EXPECT_TRUE(subscription.isActive());
  subscription.reset();
  EXPECT_FALSE(subscription.isActive()) << "cancelling after the signal is gone is a no-op";
}

}  // namespace
}  // namespace tessavin::app
