#include "app/model/window_content.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connector/connect.h"
#include "connector/folders_file.h"
#include "connector/platform/files.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_home.h"

namespace tessavin::app {
namespace {

using testing::TempHome;

// A row as a test names it: "<id>: <indicator>", a check mark as "✓ ".
std::vector<std::string> rowsOf(const WindowContent& content) {
  std::vector<std::string> rows;
  for (const WindowContent::Row& row : content.rows)
    rows.push_back(row.name + ": " + (row.indicator.checkmark ? "\xE2\x9C\x93 " : "") +
                   row.indicator.text.text);
  return rows;
}

std::vector<std::string> notesOf(const WindowContent& content) {
  std::vector<std::string> notes;
  for (const WindowContent::NoteLine& note : content.notes)
    notes.push_back(note.id + ": " + note.text.text);
  return notes;
}

const char* const kFolders = "tessavin-browser-helper/folders";

// Each home laid out by `setUp`, and what the window says of it: its rows
// and notes, the vault, and the buttons. The policies under /etc are read
// from the home (the fake file system leads them there).
TEST(WindowContentTest, RowsNotesAndButtonsOfEachHome) {
  struct Row {
    const char* name;
    platform::Layout layout;
    std::function<void(const TempHome&, const Connector&, testing::FaultyFileSystem&)> setUp;
    std::vector<std::string> rows;
    std::vector<std::string> notes;
    Indicator vault;
    bool disconnect;
    std::string connect;
    bool connectEnabled;
  };
  const auto linux = platform::Layout::linux;
  const auto macos = platform::Layout::macos;
  const auto connected = [](const TempHome& home, const Connector& c, const char* id) {
    home.install(c.browser(id));
    connectAll(c);
  };
  const Indicator missing{{"Not found: open Tessavin and create a vault", Tone::warning}, false};
  const Row rows[] = {
      {"nothing installed",
       macos,
       [](const TempHome&, const Connector&, testing::FaultyFileSystem&) {},
       {},
       {},
       missing,
       false,
       "Connect browsers",
       false},
      {"one connected, one not",
       linux,
       [&](const TempHome& home, const Connector& c, testing::FaultyFileSystem&) {
         connected(home, c, "chrome");
         home.install(c.browser("firefox"));
       },
       {"Google Chrome: \xE2\x9C\x93 Connected", "Firefox: Not connected"},
       {},
       missing,
       true,
       "Connect browsers",
       true},
      {"every installed one connected",
       linux,
       [&](const TempHome& home, const Connector& c, testing::FaultyFileSystem&) {
         home.install(c.browser("edge"));
         connected(home, c, "brave");
       },
       {"Microsoft Edge: \xE2\x9C\x93 Connected", "Brave: \xE2\x9C\x93 Connected"},
       {},
       missing,
       true,
       "Reconnect",
       true},
      {"another copy's manifest",
       linux,
       [](const TempHome& home, const Connector& c, testing::FaultyFileSystem&) {
         home.install(c.browser("chromium"));
         testing::writeFile(c.manifestURL(c.browser("chromium")), R"({"path":"/old/host"})");
       },
       {"Chromium: Connected to another copy"},
       {},
       missing,
       false,
       "Connect browsers",
       true},
      {"one policy for two channels: one note naming both",
       linux,
       [](const TempHome& home, const Connector& c, testing::FaultyFileSystem&) {
         home.install(c.browser("chrome"));
         home.install(c.browser("chrome-beta"));
         home.install(c.browser("chromium"));
         testing::writeFile(home / "etc/opt/chrome/policies/managed/block.json",
                            R"({"NativeMessagingBlocklist":["*"]})");
       },
       {"Google Chrome: Blocked by a policy", "Chromium: Not connected",
        "Google Chrome Beta: Blocked by a policy"},
       {"policyNote_chrome: Google Chrome and Google Chrome Beta ignore the helper's manifest "
        "because NativeMessagingBlocklist blocks every host in "
        "/etc/opt/chrome/policies/managed/block.json; ask the administrator to allow "
        "com.tessavin.pellorn in NativeMessagingAllowlist."},
       missing,
       false,
       "Connect browsers",
       true},
      {"a policy file too large to read",
       linux,
       [](const TempHome& home, const Connector& c, testing::FaultyFileSystem&) {
         home.install(c.browser("chrome"));
         testing::writeFile(home / "etc/opt/chrome/policies/managed/huge.json",
                            std::string(kPolicyFileSizeLimit + 1, ' '));
       },
       {"Google Chrome: Not connected"},
       {"unreadPolicyNote_chrome: Google Chrome may ignore the helper's manifest because of a "
        "policy file the helper does not read, /etc/opt/chrome/policies/managed/huge.json: it is "
        "larger than 16 MiB."},
       missing,
       false,
       "Connect browsers",
       true},
      {"our manifest in a folder others can change",
       linux,
       [&](const TempHome& home, const Connector& c, testing::FaultyFileSystem& files) {
         connected(home, c, "chromium");
         files.answerEntry(home / ".config",
                           {platform::EntryInfo::Kind::directory, ::geteuid(), ::getegid(), 0777});
       },
       {"Chromium: Not connected"},
       {"unusableFolderNote_chromium: Tessavin Browser Helper writes nothing into "
        "\xE2\x80\x9C~/.config/chromium/NativeMessagingHosts\xE2\x80\x9D: other users can change "
        "\xE2\x80\x9C~/.config\xE2\x80\x9D."},
       missing,
       false,
       "Connect browsers",
       true},
      {"sandboxed installs and a folders file",
       linux,
       [](const TempHome& home, const Connector&, testing::FaultyFileSystem&) {
         std::filesystem::create_directories(home / "snap/chromium");
         std::filesystem::create_directories(home / ".var/app/com.brave.Browser");
         testing::writeFile(home / (std::string(".config/") + kFolders),
                            "opera /x\nchromium ~/fork/hosts\nedge ~/y\n");
         std::filesystem::create_directories(home / "fork");
       },
       {(std::string("~/fork/hosts: Not connected"))},
       {"sandboxNote: Chromium (Snap) cannot start programs outside its sandbox; install a "
        "Chromium that is neither a Snap nor a Flatpak, such as the package of Debian or Fedora "
        "(Ubuntu's package installs the Snap).\nBrave (Flatpak) cannot start programs outside its "
        "sandbox; install Brave's own package.",
        "foldersNote_1: Line 1 of ~/.config/tessavin-browser-helper/folders: the line does not "
        "begin with chromium or firefox",
        "foldersNote_3: Line 3: the line does not begin with chromium or firefox"},
       missing,
       false,
       "Connect browsers",
       true},
      {"a vault that cannot be read, on a Mac",
       macos,
       [](const TempHome&, const Connector& c, testing::FaultyFileSystem& files) {
         testing::writeFile(c.vaultCandidates()[0], "vault");
         files.fail(testing::FaultyFileSystem::Call::probe, "vault.pvault", EACCES, 1, 0);
       },
       {},
       {},
       {{"macOS blocked access. Click Check again and choose Allow.", Tone::warning}, false},
       false,
       "Connect browsers",
       false},
      {"Brave on a Mac: the Chrome folder it reads, said once",
       macos,
       [&](const TempHome& home, const Connector& c, testing::FaultyFileSystem&) {
         connected(home, c, "brave");
       },
       {"Google Chrome: \xE2\x9C\x93 Connected", "Brave: \xE2\x9C\x93 Connected"},
       {"sharedNote_brave: The manifest in Google Chrome's folder, "
        "“~/Library/Application Support/Google/Chrome/NativeMessagingHosts/"
        "com.tessavin.pellorn.json”, is also read by Brave: the helper writes it there for them, "
        "so what Google Chrome shows holds for them too, even where Google Chrome itself is not "
        "installed."},
       missing,
       true,
       "Reconnect",
       true},
      {"a policy under its old name",
       linux,
       [](const TempHome& home, const Connector& c, testing::FaultyFileSystem&) {
         home.install(c.browser("chromium"));
         testing::writeFile(home / "etc/chromium/policies/managed/old.json",
                            R"({"NativeMessagingBlacklist":["*"]})");
       },
       {"Chromium: Not connected"},
       {"legacyPolicyNote_chromium: /etc/chromium/policies/managed/old.json, read by Chromium: "
        "NativeMessagingBlacklist is an old name that current browsers ignore; ask the "
        "administrator to name it NativeMessagingBlocklist if it is meant to apply."},
       missing,
       false,
       "Connect browsers",
       true},
      {"a vault that cannot be read elsewhere",
       linux,
       [](const TempHome&, const Connector& c, testing::FaultyFileSystem& files) {
         testing::writeFile(c.vaultCandidates()[1], "vault");
         files.fail(testing::FaultyFileSystem::Call::probe, "vault.pvault", EACCES, 1, 0);
       },
       {},
       {},
       {{"The system refused access to the vault file. Check its permissions, then click Check "
         "again.",
         Tone::warning},
        false},
       false,
       "Connect browsers",
       false},
      {"a vault found",
       linux,
       [](const TempHome&, const Connector& c, testing::FaultyFileSystem&) {
         testing::writeFile(c.vaultCandidates()[1], "vault");
       },
       {},
       {},
       {{"Found", Tone::accent}, true},
       false,
       "Connect browsers",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome home(row.layout);
    auto files = std::make_shared<testing::FaultyFileSystem>();
    files->redirect("/etc", home / "etc");
    const Connector c = home.connector(files);
    row.setUp(home, c, *files);
    // The paths the notes show under the home, as "~".
    HelperModel model(home.connector(files));
    WindowContent content = describe(model);
    std::vector<std::string> notes = notesOf(content);
    for (std::string& note : notes)
      for (std::size_t at; (at = note.find(home.path())) != std::string::npos;)
        note.replace(at, home.path().size(), "~");
    // A folder row says "~" for the home itself.
    EXPECT_EQ(rowsOf(content), row.rows);
    EXPECT_EQ(notes, row.notes);
    EXPECT_EQ(content.vault, row.vault);
    EXPECT_EQ(content.noBrowser.has_value(), row.rows.empty());
    EXPECT_EQ(content.disconnect.has_value(), row.disconnect);
    EXPECT_EQ(content.connect.text, row.connect);
    EXPECT_EQ(content.connectEnabled, row.connectEnabled);
    for (const WindowContent::NoteLine& note : content.notes)
      EXPECT_EQ(note.text.tone, Tone::secondary) << note.id;
  }
}

// The fixed texts follow the system the folders are for, and every text of
// the description goes through the model's translation.
TEST(WindowContentTest, FixedTextsAreTheModelsTranslation) {
  TempHome home(platform::Layout::macos);
  HelperModel model(home.connector());
  EXPECT_EQ(describe(model).footnote.text,
            "Your vault never leaves this Mac. The helper only hands the encrypted vault file to "
            "the extension, which unlocks it with your master password and Secret Key.");
  EXPECT_EQ(
      describe(model).subtitle,
      (ShownText{"Lets the Tessavin extension in your browsers use your vault.", Tone::secondary}));
  TempHome other(platform::Layout::linux);
  HelperModel elsewhere(other.connector());
  EXPECT_NE(describe(elsewhere).footnote.text.find("this computer"), std::string::npos);

  model.setTranslation([](const Sentence& sentence) { return "<" + sentence.text() + ">"; });
  model.message = std::string("as it is");
  const WindowContent content = describe(model);
  for (const ShownText* shown :
       {&content.title, &content.subtitle, &content.vaultLabel, &content.vault.text,
        &*content.noBrowser, &content.footnote, &content.checkAgain, &content.connect})
    EXPECT_EQ(shown->text.front(), '<') << shown->text;
  for (const std::string* said : {&content.checkAgainTip, &content.disconnectTip,
                                  &content.connectTip, &content.statusName, &content.listName})
    EXPECT_EQ(said->front(), '<') << *said;
  EXPECT_EQ(content.message, (ShownText{"as it is", Tone::accent})) << "data is shown as it is";
}

}  // namespace
}  // namespace tessavin::app
