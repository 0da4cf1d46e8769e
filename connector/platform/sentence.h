// The sentences the user reads: each a fixed frame, in English, whose "%1",
// "%2", ... stand for texts from data (a path, a name, the system's reason).
// The frame is also the key of its translations: the window shows a
// sentence in the user's language by looking its frame up and filling it
// with the same texts; the command line shows the English text.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_SENTENCE_H
#define TESSAVIN_CONNECTOR_PLATFORM_SENTENCE_H

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Marks a frame for the translators' catalogue (lupdate reads it as the
// toolkit's no-op translation mark, its context the enclosing namespace).
#define TESSAVIN_SENTENCE(text) text

namespace tessavin::platform {

struct Sentence {
  // A text that fills a frame: from data, shown as it is, or itself a frame
  // of the table below (a fixed reason), translated with the sentence.
  struct Part {
    std::string text;
    bool fixed = false;
  };

  std::string_view frame;  // one of the frames below, or "%1" for a text as it is
  std::vector<Part> args;

  // The English text.
  std::string text() const;
  // `frame` with each "%n" (n from 1 to 9) replaced by texts[n - 1], in one
  // pass: a text that itself holds "%2" stays as it is.
  static std::string fill(std::string_view frame, const std::vector<std::string>& texts);
};

}  // namespace tessavin::platform

// Every frame of the connector, in one table. Their translations are found
// under the context "tessavin::sentences".
namespace tessavin::sentences {

inline constexpr const char* kCouldNotSave = TESSAVIN_SENTENCE("Could not save “%1”: %2.");
inline constexpr const char* kCouldNotRemove = TESSAVIN_SENTENCE("Could not remove “%1”: %2.");
inline constexpr const char* kCouldNotOpen = TESSAVIN_SENTENCE("Could not open “%1”: %2.");
inline constexpr const char* kCouldNotRead = TESSAVIN_SENTENCE("Could not read “%1”: %2.");
inline constexpr const char* kCouldNotCreateFolder =
    TESSAVIN_SENTENCE("Could not create the folder “%1”: %2.");
inline constexpr const char* kChangedMeanwhile =
    TESSAVIN_SENTENCE("another program moved or replaced it meanwhile");
inline constexpr const char* kNotRegular = TESSAVIN_SENTENCE("it is not a regular file");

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
inline constexpr const char* kChangeable = TESSAVIN_SENTENCE(
    "Tessavin Browser Helper does not trust its browser connector, because other users can "
    "change “%1”; move the helper to a folder of your own, then connect again.");
inline constexpr const char* kUnexaminable = TESSAVIN_SENTENCE(
    "Tessavin Browser Helper does not trust its browser connector, because “%1” could not be "
    "examined; move the helper to a folder of your own, then connect again.");
inline constexpr const char* kSharedFolder = TESSAVIN_SENTENCE(
    "Tessavin Browser Helper lies inside “%1”, which other users may write to, so once this copy "
    "is gone another user could put a program where the browsers would start the connector; "
    "move the helper to a folder of your own, then connect again.");
inline constexpr const char* kRelativeHost = TESSAVIN_SENTENCE(
    "The browser connector “%1” is not named by an absolute path, so no browser could start it; "
    "set TESSAVIN_HELPER_HOST to its full path, then connect again.");
inline constexpr const char* kForeignHome = TESSAVIN_SENTENCE(
    "The home folder “%1” belongs to %2, not to %3: run Tessavin Browser Helper as %2.");

// A sandboxed install (its name and what to install instead), and the
// remedies of the sandbox table.
inline constexpr const char* kSandboxed =
    TESSAVIN_SENTENCE("%1 cannot start programs outside its sandbox; %2");
inline constexpr const char* kInstallDebianPackage =
    TESSAVIN_SENTENCE("install the Debian package");
inline constexpr const char* kInstallDebianChromium =
    TESSAVIN_SENTENCE("install the Debian package of Chromium");
inline constexpr const char* kInstallGooglePackage =
    TESSAVIN_SENTENCE("install Google's own package");
inline constexpr const char* kInstallBravePackage =
    TESSAVIN_SENTENCE("install Brave's own package");
inline constexpr const char* kInstallMicrosoftPackage =
    TESSAVIN_SENTENCE("install Microsoft's own package");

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
    kChangeable,
    kUnexaminable,
    kSharedFolder,
    kRelativeHost,
    kForeignHome,
    kSandboxed,
    kInstallDebianPackage,
    kInstallDebianChromium,
    kInstallGooglePackage,
    kInstallBravePackage,
    kInstallMicrosoftPackage,
};

}  // namespace tessavin::sentences

#endif
