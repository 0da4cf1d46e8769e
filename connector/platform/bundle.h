// The application bundle: a folder laid out as "<root>/Contents/...", with
// the information property list at "<root>/Contents/Info.plist". A bundle
// is examined, and its property list read, through the FileSystem it was
// made with (`files`, never null; the real one unless a test says).
#ifndef TESSAVIN_CONNECTOR_PLATFORM_BUNDLE_H
#define TESSAVIN_CONNECTOR_PLATFORM_BUNDLE_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connector/build_config.h"
#include "connector/platform/file_system.h"
#include "connector/platform/trust.h"

namespace tessavin::platform {

class Bundle {
 public:
  // Where a bundle keeps its parts, relative to its root.
  static constexpr std::string_view kContentsFolder = "Contents";
  static constexpr std::string_view kProgramFolder = "Contents/MacOS";
  static constexpr std::string_view kHelpersFolder = "Contents/Helpers";
  static constexpr std::string_view kHostRelativePath = "Contents/Helpers/" TESSAVIN_HOST_FILE_NAME;
  static constexpr std::string_view kWindowModuleRelativePath =
      "Contents/PlugIns/" TESSAVIN_WINDOW_MODULE_FILE_NAME;
  static constexpr std::string_view kResourcesFolder = "Contents/Resources";
  static constexpr std::string_view kInfoPlistRelativePath = "Contents/Info.plist";

  // Why a bundle offers no files: the system cannot tell where the program
  // lies; the program does not lie in "<root>/Contents/MacOS/"; or the trust
  // rule refused a file or folder on the way (what it found is the File's
  // `trust`).
  enum class Refusal { none, unknownPath, notABundle, untrusted };

  // One of the bundle's files, by the rule of trustedFile().
  struct File {
    std::string path;                 // the file to use; "" when the bundle does not offer it
    std::string location;             // where it lies or would lie: root joined with the
                                      // relative path; "" for a bundle without a root
    Refusal refusal = Refusal::none;  // why `path` is "", when it is
    // With Refusal::untrusted: the trust rule's verdict and its culprit.
    PathTrust trust;
    // With `path`: the first folder on the way to it that others may write,
    // passed only because it is sticky (see PathTrust); "" when there is none,
    // and always for a bundle named by the caller.
    std::string sharedFolder;
  };

  // The bundle whose root is `root` (no trailing slash needed or kept), as
  // the caller names it: its files are used without examining who owns them.
  explicit Bundle(std::string root, std::shared_ptr<const FileSystem> files = posixFileSystem());

  // The bundle of the running program, found from the executable's real
  // path by the rule of containing().
  static Bundle main(std::shared_ptr<const FileSystem> files = posixFileSystem());
  // The bundle whose program lies at `executableRealPath`. The root is
  // <root> when that is "<root>/Contents/MacOS/<program>", otherwise the
  // program's own folder. Only the first is a real bundle, and only when
  // the program and its folders pass examinePath(); any other bundle, and
  // the one of an empty path (the system could not tell), offers no files:
  // no host, no window module, no property list.
  static Bundle containing(const std::string& executableRealPath,
                           std::shared_ptr<const FileSystem> files = posixFileSystem());
  // The bundle whose "<root>/Contents/<folder>/" holds the file at
  // `realPath` (by the same trust rule), or a bundle without files and
  // without a root when the file lies anywhere else.
  static Bundle holding(const std::string& realPath, std::string_view folder,
                        std::shared_ptr<const FileSystem> files = posixFileSystem());

  const std::string& root() const { return root_; }
  // The root is a bundle's: neither the folder of a program outside any
  // bundle nor unknown.
  bool isBundle() const {
    return refusal_ != Refusal::unknownPath && refusal_ != Refusal::notABundle;
  }
  std::string infoPlistPath() const;

  // The bundle's native host and window module, by the rule of
  // trustedFile(): "" when the bundle offers no such file.
  std::string hostPath() const { return trustedFile(kHostRelativePath); }
  std::string windowModulePath() const { return trustedFile(kWindowModuleRelativePath); }
  // "<root>/Contents/Resources/<name>": icons and translations, read as data.
  std::string resourcePath(std::string_view name) const;

  // root joined with `relative`, when the bundle offers files and nobody
  // but root or this user can put a file there: the file, when it exists,
  // and its folders pass examinePath() (the part of the way that the
  // program's own examination covered is not examined again). "" otherwise.
  std::string trustedFile(std::string_view relative) const { return file(relative).path; }
  // The same, with where the file would lie and why it is not offered.
  File file(std::string_view relative) const;

  // The strings of the array the property list (XML or binary) holds under
  // `key`, by the rule of plist::stringArray(); std::nullopt for a missing,
  // unreadable, malformed or oversized list, an absent key, a value of any
  // other type, or a bundle without files.
  std::optional<std::vector<std::string>> stringArray(const std::string& key) const;

 private:
  enum class Trust { named, examine, nothing };
  Bundle(std::string root, Trust trust, std::shared_ptr<const FileSystem> files);
  // The bundle at `root` whose program (or host) was examined with
  // `outcome`: everything from that file up to "/", and so "<root>/Contents"
  // too.
  static Bundle afterExamining(std::string root, const PathTrust& outcome,
                               std::shared_ptr<const FileSystem> files);

  std::shared_ptr<const FileSystem> files_;
  std::string root_;
  Trust trust_ = Trust::named;
  Refusal refusal_ = Refusal::none;  // with Trust::nothing
  PathTrust found_;                  // with Refusal::untrusted
  std::string sharedFolder_;         // with Trust::examine: found on the way to the program
};

// The running executable's real path (links resolved), or "" if the system
// cannot tell: no /proc, or the file was removed or replaced since the
// program started.
std::string executablePath();

}  // namespace tessavin::platform

#endif
