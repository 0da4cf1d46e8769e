// Why this copy's host cannot be registered.
#ifndef TESSAVIN_CONNECTOR_HELPER_ERROR_H
#define TESSAVIN_CONNECTOR_HELPER_ERROR_H

#include <stdexcept>
#include <string>

#include "connector/platform/bundle.h"
#include "connector/platform/sentence.h"

namespace tessavin {

// The connector's one error of its own: why this copy's host cannot be
// registered. Its what() is the sentence shown to the user ("Error: " +
// what() on the command line).
class HelperError : public std::runtime_error {
 public:
  enum class Case {
    missingHost,
    untrustedCopy,
    sharedFolder,
    relativeHost,
    translocated,
    foreignHome
  };

  // The host executable at `hostPath` is absent or may not be executed.
  static HelperError missingHost(std::string hostPath);
  // The bundle offers no host, for `why`; `path` is what the sentence names:
  // the file or folder others can change or that could not be examined, or
  // the folder of a program outside any bundle ("" when the program cannot
  // learn where it lies).
  static HelperError untrustedCopy(platform::Bundle::Refusal why, std::string path);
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

  Case errorCase() const { return case_; }
  // The path the sentence names: the host path that was tested
  // (missingHost, relativeHost), the home (foreignHome), or the one
  // described above.
  const std::string& path() const { return path_; }
  std::string errorDescription() const { return what(); }
  // what() as its frame and the texts that fill it.
  const platform::Sentence& sentence() const { return sentence_; }

 private:
  HelperError(Case c, std::string path, platform::Sentence sentence);
  Case case_;
  std::string path_;
  platform::Sentence sentence_;
};

}  // namespace tessavin

#endif
