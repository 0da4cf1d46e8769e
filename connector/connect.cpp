#include "connector/connect.h"

#include <unistd.h>

#include "connector/manifest.h"
#include "connector/platform/files.h"
#include "connector/platform/home.h"
#include "connector/platform/translocation.h"
#include "connector/state.h"

namespace tessavin {

std::optional<HelperError> homeRefusal(const Connector& connector) {
  // Root's files in a user's home (sudo keeps HOME) would lock that user
  // out of them: the user could neither replace nor remove them.
  const std::optional<uid_t> owner = connector.fileSystem().ownerOf(connector.home());
  const uid_t user = ::geteuid();
  if (!owner || *owner == user) return std::nullopt;
  return HelperError::foreignHome(connector.home(), platform::userName(*owner),
                                  platform::userName(user));
}

std::optional<HelperError> registrationRefusal(const Connector& connector) {
  if (auto refusal = homeRefusal(connector)) return refusal;
  const Connector::Registration& copy = connector.registration();
  // A copy the system made up for this run is judged by where it lies
  // before who may change it: moving it is the one thing that helps.
  if (!copy.intendedHostPath.empty() && platform::isTranslocated(copy.intendedHostPath))
    return HelperError::translocated(copy.intendedHostPath);
  if (copy.untrustedCopy) return copy.untrustedCopy;
  if (copy.hostPath.empty() || copy.hostPath.front() != '/')
    return HelperError::relativeHost(copy.hostPath);
  if (!hostExists(connector)) return HelperError::missingHost(copy.hostPath);
  if (!copy.sharedFolder.empty()) return HelperError::sharedFolder(copy.sharedFolder);
  return std::nullopt;
}

std::vector<Connector::Browser> connectAll(const Connector& connector) {
  if (auto refusal = registrationRefusal(connector)) throw *refusal;
  std::vector<const Connector::Browser*> installed;
  for (const Connector::Browser& browser : connector.browsers())
    if (isInstalled(connector, browser)) installed.push_back(&browser);
  // A manifest that cannot be made for one of them stops the whole before
  // anything is written.
  for (const Connector::Browser* browser : installed) manifestData(connector, *browser);
  const platform::FileSystem& files = connector.fileSystem();
  std::vector<Connector::Browser> written;
  for (const Connector::Browser* browser : installed) {
    const std::string folder = platform::parentPath(browser->manifestPath);
    auto made = files.createDirectories(folder);
    if (!made) throw HelperError::fileFailure(made.failure());
    // Written into the folder just made or found, or not at all.
    auto saved =
        files.replaceFile(browser->manifestPath, manifestData(connector, *browser), &made.value());
    if (!saved) throw HelperError::fileFailure(saved.failure());
    written.push_back(*browser);
  }
  return written;
}

}  // namespace tessavin
