#include "connector/connect.h"

#include <unistd.h>

#include "connector/folders_file.h"
#include "connector/manifest.h"
#include "connector/platform/files.h"
#include "connector/platform/home.h"
#include "connector/platform/translocation.h"
#include "connector/state.h"

namespace tessavin {

std::optional<HelperError> ownershipRefusal(const Connector& connector, const std::string& folder) {
  return ownershipRefusal(connector, folder, connector.fileSystem());
}

std::optional<HelperError> ownershipRefusal(const Connector& connector, const std::string& folder,
                                            const platform::FileSystem& files) {
  const uid_t user = ::geteuid();
  const std::string& home = connector.home();
  // Root writes nothing in a home that is not root's, even in a folder of
  // its own there: the home's owner could not remove it.
  if (user == 0) {
    if (const std::optional<uid_t> owner = files.ownerOf(home); owner && *owner != user)
      return HelperError::foreignHome(home, platform::userName(*owner), platform::userName(user));
  }
  std::string part = folder;
  std::optional<uid_t> owner = files.ownerOf(part);
  while (!owner) {
    const std::string parent = platform::parentPath(part);
    if (parent == part || parent == ".") return std::nullopt;
    part = parent;
    owner = files.ownerOf(part);
  }
  // A part root owns is no other user's: for anyone else, writing there
  // fails on its own or the disk rules judge who else may write.
  if (*owner == user || (*owner == 0 && user != 0)) return std::nullopt;
  if (platform::isWithin(part, home) && files.ownerOf(home) == owner)
    return HelperError::foreignHome(home, platform::userName(*owner), platform::userName(user));
  return HelperError::foreignFolder(part, platform::userName(*owner), platform::userName(user));
}

namespace {

// The disk rules' refusal of the folder of the manifest at `manifestPath`,
// judged now, not when the connector was made: a window's connector lives
// while others may change the folders it found.
std::optional<HelperError> unusableFolder(const Connector& connector,
                                          const std::string& manifestPath) {
  if (auto why = folderRefusalOf(connector, manifestPath))
    return HelperError::unusableFolder(platform::parentPath(manifestPath), std::move(*why));
  return std::nullopt;
}

}  // namespace

std::optional<HelperError> writeRefusal(const Connector& connector,
                                        const std::string& manifestPath) {
  if (auto refusal = ownershipRefusal(connector, platform::parentPath(manifestPath)))
    return refusal;
  return unusableFolder(connector, manifestPath);
}

std::optional<HelperError> registrationRefusal(const Connector& connector) {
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
  std::vector<Connector::Browser> installed;
  for (const Connector::Browser& browser : connector.browsers())
    if (isInstalled(connector, browser)) installed.push_back(browser);
  const std::vector<ManifestPlace> targets = distinctManifests(installed);
  // Whose the folders are first: running as the right user is the first
  // thing to mend. Then this copy, then what became of each folder.
  for (const ManifestPlace& target : targets)
    if (auto refusal = ownershipRefusal(connector, platform::parentPath(target.path)))
      throw *refusal;
  if (auto refusal = registrationRefusal(connector)) throw *refusal;
  for (const ManifestPlace& target : targets)
    if (auto refusal = unusableFolder(connector, target.path)) throw *refusal;
  // A manifest that cannot be made for one of them stops the whole before
  // anything is written.
  for (const Connector::Browser& browser : installed) manifestData(connector, browser);
  const platform::FileSystem& files = connector.fileSystem();
  for (const ManifestPlace& target : targets) {
    auto made = files.createDirectories(platform::parentPath(target.path));
    if (!made) throw HelperError::fileFailure(made.failure());
    // Written into the folder just made or found, or not at all.
    auto saved =
        files.replaceFile(target.path, manifestData(connector, *target.browser), &made.value());
    if (!saved) throw HelperError::fileFailure(saved.failure());
  }
  return installed;
}

}  // namespace tessavin
