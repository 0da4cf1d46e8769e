// What the window shows, decided without any toolkit: every text, in the
// window's language, with its tone; which rows, notes and lines there are;
// which buttons, and whether the connect button is enabled. The window lays
// it out and gives each tone its colour, and decides nothing else.
#ifndef TESSAVIN_APP_WINDOW_CONTENT_H
#define TESSAVIN_APP_WINDOW_CONTENT_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/model/helper_model.h"
#include "connector/sentence.h"

// The window's own texts, beside the connector's and the model's (context
// "tessavin::sentences").
namespace tessavin::sentences {

inline constexpr const char* kTitle = TESSAVIN_SENTENCE("Tessavin Browser Helper");
inline constexpr const char* kSubtitle =
    TESSAVIN_SENTENCE("Lets the Tessavin extension in your browsers use your vault.");
inline constexpr const char* kVault = TESSAVIN_SENTENCE("Tessavin vault");
inline constexpr const char* kFound = TESSAVIN_SENTENCE("Found");
inline constexpr const char* kMacBlocked =
    TESSAVIN_SENTENCE("macOS blocked access. Click Check again and choose Allow.");
inline constexpr const char* kSystemRefused = TESSAVIN_SENTENCE(
    "The system refused access to the vault file. Check its permissions, then click Check again.");
inline constexpr const char* kVaultMissing =
    TESSAVIN_SENTENCE("Not found: open Tessavin and create a vault");
inline constexpr const char* kNoBrowser = TESSAVIN_SENTENCE(
    "No supported browser found. Install Chrome, Edge, Brave or Firefox, open it once, then click "
    "Check again.");
inline constexpr const char* kConnected = TESSAVIN_SENTENCE("Connected");
inline constexpr const char* kNotConnected = TESSAVIN_SENTENCE("Not connected");
inline constexpr const char* kOtherCopy = TESSAVIN_SENTENCE("Connected to another copy");
inline constexpr const char* kBlockedByPolicy = TESSAVIN_SENTENCE("Blocked by a policy");
// The browsers a policy concerns (their names), what it sets, the file that
// sets it, and what to ask the administrator for.
inline constexpr const char* kPolicyNote =
    TESSAVIN_SENTENCE("%1 ignores the helper's manifest because %2 in %3; %4.");
inline constexpr const char* kPolicyNoteMany =
    TESSAVIN_SENTENCE("%1 ignore the helper's manifest because %2 in %3; %4.");
// A policy file, the browsers that read it, the old name it sets, and what
// to ask for.
inline constexpr const char* kLegacyPolicyNote = TESSAVIN_SENTENCE("%1, read by %2: %3; %4.");
// The browsers, a policy file the helper does not read, and why.
inline constexpr const char* kUnreadPolicyNote = TESSAVIN_SENTENCE(
    "%1 may ignore the helper's manifest because of a policy file the helper does not read, %2: "
    "%3.");
// The folders file and why it cannot be used; the line, the file and why.
inline constexpr const char* kFoldersFileNote = TESSAVIN_SENTENCE("%1: %2");
inline constexpr const char* kFoldersLineNote = TESSAVIN_SENTENCE("Line %1 of %2: %3");
// A later line of the file the note before it named: the line and why.
inline constexpr const char* kFoldersNextLineNote = TESSAVIN_SENTENCE("Line %1: %2");
// A sentence of the connector (a sandboxed install's, a shared manifest's)
// as a line of its own.
inline constexpr const char* kSandboxNote = TESSAVIN_SENTENCE("%1.");
inline constexpr const char* kFootnoteMac = TESSAVIN_SENTENCE(
    "Your vault never leaves this Mac. The helper only hands the encrypted vault file to the "
    "extension, which unlocks it with your master password and Secret Key.");
inline constexpr const char* kFootnote = TESSAVIN_SENTENCE(
    "Your vault never leaves this computer. The helper only hands the encrypted vault file to the "
    "extension, which unlocks it with your master password and Secret Key.");
inline constexpr const char* kCheckAgain = TESSAVIN_SENTENCE("Check again");
inline constexpr const char* kDisconnect = TESSAVIN_SENTENCE("Disconnect");
inline constexpr const char* kReconnect = TESSAVIN_SENTENCE("Reconnect");
inline constexpr const char* kConnectBrowsers = TESSAVIN_SENTENCE("Connect browsers");
// What each button does, as its tool tip says.
inline constexpr const char* kCheckAgainTip =
    TESSAVIN_SENTENCE("Looks again for the vault, the browsers and their manifests.");
inline constexpr const char* kDisconnectTip = TESSAVIN_SENTENCE(
    "Removes the helper's manifest from every browser, so that the extension no longer reaches "
    "your vault.");
inline constexpr const char* kConnectTip = TESSAVIN_SENTENCE(
    "Writes the helper's manifest for every installed browser, so that the extension there "
    "reaches your vault.");
// What assistive technologies call the status box and the part of it that
// lists the browsers and the notes.
inline constexpr const char* kStatusName = TESSAVIN_SENTENCE("Status");
inline constexpr const char* kListName = TESSAVIN_SENTENCE("Browsers and notes");

inline constexpr std::array kWindow = {
    kTitle,           kSubtitle,        kVault,
    kFound,           kMacBlocked,      kSystemRefused,
    kVaultMissing,    kNoBrowser,       kConnected,
    kNotConnected,    kOtherCopy,       kBlockedByPolicy,
    kPolicyNote,      kPolicyNoteMany,  kLegacyPolicyNote,
    kFoldersFileNote, kFoldersLineNote, kFoldersNextLineNote,
    kSandboxNote,     kFootnoteMac,     kFootnote,
    kCheckAgain,      kDisconnect,      kReconnect,
    kConnectBrowsers, kCheckAgainTip,   kDisconnectTip,
    kConnectTip,      kStatusName,      kListName,
};

}  // namespace tessavin::sentences

namespace tessavin::app {

// How a text reads: the window's accent (`sea`), a warning (orange), an
// error (red), dimmed, or plain.
enum class Tone { plain, secondary, accent, warning, error };

struct ShownText {
  std::string text;
  Tone tone = Tone::plain;
  bool operator==(const ShownText&) const = default;
};

// What stands at the right of a row.
struct Indicator {
  ShownText text;
  // The check-mark circle before the text, in the text's tone.
  bool checkmark = false;
  bool operator==(const Indicator&) const = default;
};

struct WindowContent {
  ShownText title;  // the header's, in the bold title style
  ShownText subtitle;
  ShownText vaultLabel;
  Indicator vault;

  // One per installed browser, in table order.
  struct Row {
    std::string id;  // names the row's parts
    // The browser's name, as it is; a folder of the folders file as a path
    // is shown, with `~` for the home.
    std::string name;
    // A folder of the folders file: shortened at its start when the row is
    // too narrow, and shown whole when hovered.
    bool nameIsFolder = false;
    Indicator indicator;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  // Said in place of the rows when no browser is installed.
  std::optional<ShownText> noBrowser;

  // Below the rows, in the status box: the sandboxed installs (one line of
  // several sentences), then one note per policy and file, then the folders
  // file's.
  struct NoteLine {
    // "sandboxNote", "policyNote_<first browser's id>",
    // "unreadPolicyNote_<first browser's id>", "unusableFolderNote_<id>",
    // "foldersNote_<line>"
    std::string id;
    ShownText text;
    bool operator==(const NoteLine&) const = default;
  };
  std::vector<NoteLine> notes;
  // What assistive technologies call the status box, and the part that
  // holds the rows and the notes.
  std::string statusName;
  std::string listName;

  std::optional<ShownText> message;
  std::optional<ShownText> error;
  ShownText footnote;  // in the footnote style

  // Each button's label and its tool tip.
  ShownText checkAgain;
  std::string checkAgainTip;
  std::optional<ShownText> disconnect;  // while some installed browser is connected
  std::string disconnectTip;
  ShownText connect;  // the default button
  std::string connectTip;
  bool connectEnabled = false;
};

// What the window shows of `model` now, its fixed texts as `translate`
// words them (the model's own translation when none is given). Texts from
// data (names, paths, the model's message and error) are shown as they are.
WindowContent describe(const HelperModel& model, const HelperModel::Translation& translate = {});

}  // namespace tessavin::app

#endif
