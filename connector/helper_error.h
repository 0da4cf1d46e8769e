// The connector's one kind of problem: what failed, the errno behind it
// where there is one, and the sentence the user reads.
#ifndef TESSAVIN_CONNECTOR_HELPER_ERROR_H
#define TESSAVIN_CONNECTOR_HELPER_ERROR_H

#include <exception>
#include <string>

#include "connector/platform/bundle.h"
#include "connector/platform/file_system.h"
#include "connector/platform/trust.h"
#include "connector/sentence.h"

namespace tessavin {

// Why something the user asked for did not happen: this copy's host cannot
// be registered, a manifest could not be written or removed, a file could
// not be read. Its what() is the sentence in English ("Error: " + what() on
// the command line); sentence() is the same as its frame and parts, which
// the window shows in the user's language.
class HelperError : public std::exception {
 public:
  enum class Case {
    // This copy's host cannot be registered.
    missingHost,
    untrustedCopy,
    sharedFolder,
    relativeHost,
    translocated,
    foreignHome,
    foreignFolder,
    unusableFolder,
    // A file operation failed (fileFailure()).
    couldNotOpen,
    couldNotRead,
    couldNotSave,
    couldNotRemove,
    couldNotCreateFolder,
    // A manifest cannot be made (unwritableManifest()).
    manifestNotText,
    manifestTooLarge,
  };

  // The host executable at `hostPath` is absent or may not be executed.
  static HelperError missingHost(std::string hostPath);
  // The bundle offers no host: the program cannot learn where it lies
  // (unknownPath, `path` ""), or it lies outside any bundle, in the folder
  // `path` (notABundle).
  static HelperError untrustedCopy(platform::Bundle::Refusal why, std::string path);
  // The trust rule refused the way to the bundle's host: `found` is what it
  // found, and its culprit the path the sentence names.
  static HelperError untrustedCopy(const platform::PathTrust& found);
  // The bundle's host lies below `folder`, which others may write to: once
  // this copy is gone, anybody could put a program where the manifests say.
  static HelperError sharedFolder(std::string folder);
  // `hostPath` is not absolute, so no browser could start it.
  static HelperError relativeHost(std::string hostPath);
  // The host at `hostPath` lies in a folder the system made up for this
  // run (platform/translocation.h), which browsers could not reach later.
  static HelperError translocated(std::string hostPath);
  // The home folder `home` belongs to `owner`, not to `user`, who runs the
  // program: what it wrote there would be `user`'s, and `owner`'s browsers
  // could not use or remove it.
  static HelperError foreignHome(std::string home, const std::string& owner,
                                 const std::string& user);
  // The same for a folder outside the home, or one in it that is not the
  // home's owner's.
  static HelperError foreignFolder(std::string folder, const std::string& owner,
                                   const std::string& user);
  // Nothing may be written into the manifest folder `folder` now, for `why`
  // (folders_file.h: folderRefusal).
  static HelperError unusableFolder(std::string folder, Sentence why);
  // The file system's failure, as the sentence that names the file and the
  // reason ("Could not save “…/x.json”: Permission denied.").
  static HelperError fileFailure(const platform::Failure& failure);
  // The manifest for the browser named `browserName` cannot be made: a text
  // in it is not valid UTF-8 (`hostPath` is named), or the `extraIds` extra
  // extension IDs would make it larger than `limitMiB`, the most a manifest
  // is read.
  static HelperError manifestNotText(const std::string& browserName, const std::string& hostPath);
  static HelperError manifestTooLarge(const std::string& browserName, std::size_t extraIds,
                                      std::size_t limitMiB);

  Case errorCase() const { return case_; }
  // The errno behind a file failure; 0 for the other cases.
  int code() const { return code_; }
  // The path the sentence names: the host path that was tested
  // (missingHost, relativeHost, manifestNotText), the home (foreignHome),
  // the folder (foreignFolder),
  // the file (file failures), or the one described above.
  const std::string& path() const { return path_; }
  const char* what() const noexcept override { return text_.c_str(); }
  std::string errorDescription() const { return text_; }
  const Sentence& sentence() const { return sentence_; }

 private:
  HelperError(Case c, int code, std::string path, Sentence sentence);
  Case case_;
  int code_;
  std::string path_;
  Sentence sentence_;
  std::string text_;
};

// What the trust rule found on the way to a file, as the phrase that says
// so ("other users can change “…”"); `trust` must not be trusted.
Sentence trustFinding(const platform::PathTrust& trust);

}  // namespace tessavin

#endif
