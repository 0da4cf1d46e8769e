// The sentences the user reads: each a fixed frame, in English, whose "%1",
// "%2", ... stand for texts from data (a path, a name, the system's reason)
// or for fixed phrases of their own. The frame is also the key of its
// translations: the window shows a sentence in the user's language by
// looking its frames up and filling them with the same texts; the command
// line shows the English text.
#ifndef TESSAVIN_CONNECTOR_SENTENCE_H
#define TESSAVIN_CONNECTOR_SENTENCE_H

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Marks a frame for the translators' catalogue (lupdate reads it as the
// toolkit's no-op translation mark, its context the enclosing namespace).
#define TESSAVIN_SENTENCE(text) text

namespace tessavin {

struct Sentence {
  // What fills one "%n": a text from data, shown as it is, or a fixed phrase
  // (itself a frame of the table below, perhaps with parts of its own),
  // translated with the sentence.
  struct Part;

  std::string_view frame;  // one of the frames below, or "%1" for a text as it is
  std::vector<Part> args;

  // The English text.
  std::string text() const;
  // The text with every frame, this one's and its phrases', replaced by
  // what `translate` gives for it.
  using Translation = std::function<std::string(std::string_view frame)>;
  std::string text(const Translation& translate) const;

  // `frame` with each "%n" (n from 1 to 9) replaced by texts[n - 1], in one
  // pass: a text that itself holds "%2" stays as it is.
  // "A", "A and B", "A, B and C" as one sentence, its last "and" a phrase
  // of its own; `names` is not empty.
  static Sentence listOf(const std::vector<std::string>& names);

  static std::string fill(std::string_view frame, const std::vector<std::string>& texts);

  bool operator==(const Sentence&) const = default;
};

struct Sentence::Part {
  // A text from data.
  Part(std::string data) : text(std::move(data)) {}  // NOLINT: implicit on purpose
  // A fixed phrase.
  Part(Sentence fixed) : phrase{std::move(fixed)} {}  // NOLINT

  std::string text;
  std::vector<Sentence> phrase;  // one sentence for a fixed phrase, none for a text

  bool operator==(const Part&) const = default;
};

}  // namespace tessavin

// Every frame of the connector, in one table. Their translations are found
// under the context "tessavin::sentences".
namespace tessavin::sentences {

// What the file system could not do: the file, then the system's reason or
// one of the fixed reasons below.
inline constexpr const char* kCouldNotSave = TESSAVIN_SENTENCE("Could not save “%1”: %2.");
inline constexpr const char* kCouldNotRemove = TESSAVIN_SENTENCE("Could not remove “%1”: %2.");
inline constexpr const char* kCouldNotOpen = TESSAVIN_SENTENCE("Could not open “%1”: %2.");
inline constexpr const char* kCouldNotRead = TESSAVIN_SENTENCE("Could not read “%1”: %2.");
inline constexpr const char* kCouldNotCreateFolder =
    TESSAVIN_SENTENCE("Could not create the folder “%1”: %2.");
inline constexpr const char* kChangedMeanwhile =
    TESSAVIN_SENTENCE("another program moved or replaced it meanwhile");
inline constexpr const char* kNotRegular = TESSAVIN_SENTENCE("it is not a regular file");

// Why this copy's host cannot be registered.
inline constexpr const char* kMissingHost = TESSAVIN_SENTENCE(
    "The browser connector is missing from this copy of Tessavin Browser Helper (%1). Download "
    "it again from %2.");
inline constexpr const char* kTranslocated = TESSAVIN_SENTENCE(
    "Tessavin Browser Helper is running from a temporary copy that macOS made (%1): move it to "
    "the Applications folder and open it from there.");
inline constexpr const char* kUnknownPath = TESSAVIN_SENTENCE(
    "Tessavin Browser Helper cannot learn where its own program lies (its file was replaced or "
    "removed after it started, or the system does not say), so it uses no browser connector; "
    "start it again from its application bundle.");
inline constexpr const char* kNotABundle = TESSAVIN_SENTENCE(
    "This copy of Tessavin Browser Helper lies outside its application bundle, in “%1”, so it "
    "has no browser connector; download it again from %2.");
// %1 is one of the trust rule's findings below.
inline constexpr const char* kUntrustedCopy = TESSAVIN_SENTENCE(
    "Tessavin Browser Helper does not trust its browser connector, because %1; move the helper "
    "to a folder of your own, then connect again.");
inline constexpr const char* kSharedFolder = TESSAVIN_SENTENCE(
    "Tessavin Browser Helper lies inside “%1”, which other users may write to, so once this copy "
    "is gone another user could put a program where the browsers would start the connector; "
    "move the helper to a folder of your own, then connect again.");
inline constexpr const char* kRelativeHost = TESSAVIN_SENTENCE(
    "The browser connector “%1” is not named by an absolute path, so no browser could start it; "
    "set TESSAVIN_HELPER_HOST to its full path, then connect again.");
inline constexpr const char* kForeignHome = TESSAVIN_SENTENCE(
    "The home folder “%1” belongs to %2, not to %3: run Tessavin Browser Helper as %2.");
inline constexpr const char* kForeignFolder = TESSAVIN_SENTENCE(
    "The folder “%1” belongs to %2, not to %3: run Tessavin Browser Helper as %2.");
// A manifest folder, and why nothing may be written there now.
inline constexpr const char* kUnusableFolder =
    TESSAVIN_SENTENCE("Tessavin Browser Helper writes nothing into “%1”: %2.");

// What the trust rule found on the way to a file or folder: the first entry
// that other users can change, or that could not be examined.
inline constexpr const char* kOthersCanChange = TESSAVIN_SENTENCE("other users can change “%1”");
inline constexpr const char* kListLetsOthersChange =
    TESSAVIN_SENTENCE("an access list lets other users change “%1”");
inline constexpr const char* kGroupUnlisted =
    TESSAVIN_SENTENCE("a group may change “%1” and the system does not list who is in it");
inline constexpr const char* kUnexaminable = TESSAVIN_SENTENCE("“%1” could not be examined");

// A manifest that cannot be written: the browser's name, then what is wrong.
inline constexpr const char* kManifestNotText = TESSAVIN_SENTENCE(
    "The manifest for %1 cannot be written: the host path or an extension ID is not valid UTF-8 "
    "text (%2).");
inline constexpr const char* kManifestTooLarge = TESSAVIN_SENTENCE(
    "The manifest for %1 cannot be written: the extra extension IDs of Info.plist (%2) would "
    "make it larger than %3 MiB, the most a manifest may hold.");

// Why a line of the user's folders file, or the whole file, cannot be used.
inline constexpr const char* kNoKind =
    TESSAVIN_SENTENCE("the line does not begin with chromium or firefox");
inline constexpr const char* kNoFolder = TESSAVIN_SENTENCE("no folder follows %1");
inline constexpr const char* kControlCharacter =
    TESSAVIN_SENTENCE("the folder holds a control character");
inline constexpr const char* kNotAbsolute =
    TESSAVIN_SENTENCE("the folder is neither absolute nor begins with ~/");
inline constexpr const char* kInsideSandbox = TESSAVIN_SENTENCE(
    "the folder lies inside a sandbox's own folder (%1), where the helper writes nothing");
inline constexpr const char* kLargerThan = TESSAVIN_SENTENCE("it is larger than %1 MiB");
inline constexpr const char* kInsideBundle = TESSAVIN_SENTENCE(
    "the folder lies inside the helper's own application bundle (%1), where the helper writes "
    "nothing");
// A browser of the table, or an earlier line, already takes the folder for
// the other kind of manifest: one file cannot be both.
inline constexpr const char* kOtherKindOfBrowser =
    TESSAVIN_SENTENCE("%1 reads the other kind of manifest from this folder");
inline constexpr const char* kOtherKindOfLine =
    TESSAVIN_SENTENCE("line %1 names this folder for the other kind of manifest");

// Which policy makes a browser ignore the manifests in the user's folders.
inline constexpr const char* kUserLevelHostsOff =
    TESSAVIN_SENTENCE("NativeMessagingUserLevelHosts is false");
inline constexpr const char* kBlocksEveryHost =
    TESSAVIN_SENTENCE("NativeMessagingBlocklist blocks every host");
inline constexpr const char* kBlocksHost = TESSAVIN_SENTENCE("NativeMessagingBlocklist blocks %1");

// What to ask the administrator for, by what the policy does.
inline constexpr const char* kAskToAllowHost =
    TESSAVIN_SENTENCE("ask the administrator to allow %1 in NativeMessagingAllowlist");
inline constexpr const char* kAskForUserLevelHosts =
    TESSAVIN_SENTENCE("ask the administrator to turn NativeMessagingUserLevelHosts on");
// A policy set under the name it had before the browsers renamed it (the
// old name, then the new one).
inline constexpr const char* kLegacyName =
    TESSAVIN_SENTENCE("%1 is an old name that current browsers ignore");
inline constexpr const char* kAskToRename =
    TESSAVIN_SENTENCE("ask the administrator to name it %1 if it is meant to apply");

// A manifest that browsers read besides the one whose folder it is: that
// browser's name, the manifest, the others' names.
inline constexpr const char* kSharedManifest = TESSAVIN_SENTENCE(
    "The manifest in %1's folder, “%2”, is also read by %3: the helper writes it there for them, "
    "so what %1 shows holds for them too, even where %1 itself is not installed");
// The last two of several names.
inline constexpr const char* kAnd = TESSAVIN_SENTENCE("%1 and %2");

// A sandboxed install (its name and what to do instead), and the remedies
// of the sandbox table.
inline constexpr const char* kSandboxed =
    TESSAVIN_SENTENCE("%1 cannot start programs outside its sandbox; %2");
inline constexpr const char* kInstallUnsandboxedChromium = TESSAVIN_SENTENCE(
    "install a Chromium that is neither a Snap nor a Flatpak, such as the package of Debian or "
    "Fedora (Ubuntu's package installs the Snap)");
// The same browser is installed outside the sandbox (its name).
inline constexpr const char* kUseTheOneOutside =
    TESSAVIN_SENTENCE("use the %1 installed outside the sandbox instead");
inline constexpr const char* kInstallGooglePackage =
    TESSAVIN_SENTENCE("install Google's own package");
inline constexpr const char* kInstallBravePackage =
    TESSAVIN_SENTENCE("install Brave's own package");
inline constexpr const char* kInstallMicrosoftPackage =
    TESSAVIN_SENTENCE("install Microsoft's own package");
// A sandboxed install that reaches the helper through the desktop's
// native-messaging proxy once it is set up (its name, then what to do).
inline constexpr const char* kThroughTheProxy =
    TESSAVIN_SENTENCE("%1 reaches the helper only through the native-messaging proxy; %2");
inline constexpr const char* kSetUpTheProxy = TESSAVIN_SENTENCE(
    "install xdg-native-messaging-proxy, allow Firefox to reach it (flatpak override --user "
    "--talk-name=org.freedesktop.NativeMessagingProxy org.mozilla.firefox) and set "
    "widget.use-xdg-desktop-portal.native-messaging-proxy to 1 in about:config");

// A text from data as a sentence of its own (the system's reason).
inline constexpr const char* kAsItIs = "%1";

inline constexpr std::array kAll = {
    kCouldNotSave,
    kCouldNotRemove,
    kCouldNotOpen,
    kCouldNotRead,
    kCouldNotCreateFolder,
    kChangedMeanwhile,
    kNotRegular,
    kMissingHost,
    kTranslocated,
    kUnknownPath,
    kNotABundle,
    kUntrustedCopy,
    kSharedFolder,
    kRelativeHost,
    kForeignHome,
    kOthersCanChange,
    kListLetsOthersChange,
    kGroupUnlisted,
    kUnexaminable,
    kManifestNotText,
    kManifestTooLarge,
    kNoKind,
    kNoFolder,
    kControlCharacter,
    kNotAbsolute,
    kInsideSandbox,
    kLargerThan,
    kUserLevelHostsOff,
    kBlocksEveryHost,
    kBlocksHost,
    kAskToAllowHost,
    kAskForUserLevelHosts,
    kLegacyName,
    kAskToRename,
    kSharedManifest,
    kAnd,
    kSandboxed,
    kInstallUnsandboxedChromium,
    kUseTheOneOutside,
    kInstallGooglePackage,
    kInstallBravePackage,
    kInstallMicrosoftPackage,
    kThroughTheProxy,
    kSetUpTheProxy,
};

}  // namespace tessavin::sentences

#endif
