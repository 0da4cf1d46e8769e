#include "connector/disconnect.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>

#include "connector/connect.h"
#include "connector/manifest_file.h"
#include "connector/platform/files.h"
#include "connector/platform/remembering_file_system.h"
#include "connector/platform/text.h"

namespace tessavin {

namespace {

// Why a manifest could not be read, when that means no manifest a browser
// could read is there: nothing at all (or a name too long to be), a folder,
// a socket, FIFO or device, a loop of links, or a file over the size limit.
constexpr int kNothingToRead[] = {0,     ENOENT, ENOTDIR, ENAMETOOLONG, EISDIR,
                                  ENXIO, EINVAL, ELOOP,   EFBIG};

// Nothing is at the name: it, or a folder on the way, is missing or a file.
bool isAbsent(const platform::Result<platform::EntryInfo>& entry) {
  return entry.code() == ENOENT || entry.code() == ENOTDIR;
}

}  // namespace

std::vector<HelperError> disconnectAll(const Connector& connector) {
  // Another program may replace a manifest between our read and our
  // removal; the new file is then read and judged afresh, as long as it
  // lies in the same folder. Each retry needs such a change.
  constexpr int kAttempts = 32;
  std::vector<HelperError> stayed;
  const platform::FileSystem& files = connector.fileSystem();
  // Root's removal in a user's home or folder would be as wrong as its
  // writing there: said once, and nothing is removed.
  // These questions only look, and share the home and the folders above:
  // each is asked of the disk once.
  std::optional<platform::RememberingFileSystem> made;
  const platform::FileSystem& looked = platform::RememberingFileSystem::over(files, made);
  if (::geteuid() == 0) {
    if (auto refusal = ownershipRefusal(connector, connector.home(), looked)) {
      stayed.push_back(std::move(*refusal));
      return stayed;
    }
  }
  // Every manifest we may have written, each once, in the browsers' order.
  const std::vector<ManifestPlace> targets = distinctManifests(connector.browsers());
  for (const ManifestPlace& place : targets) {
    const std::string folder = platform::parentPath(place.path);
    if (isAbsent(looked.entryInfo(folder)) || !looked.ownerOf(folder)) continue;
    if (auto refusal = ownershipRefusal(connector, folder, looked)) {
      stayed.push_back(std::move(*refusal));
      return stayed;
    }
  }
  for (const ManifestPlace& place : targets) {
    const std::string& target = place.path;
    // A folder that was not there a moment ago holds nothing to remove.
    if (isAbsent(looked.entryInfo(platform::parentPath(target)))) continue;
    std::optional<platform::Inode> folder;
    for (int attempt = 1;; ++attempt) {
      platform::FileIdentity read;
      platform::Failure unread;
      auto bytes = readManifestBytes(target, files, &read, &unread);
      if (!bytes) {
        // Nothing there, or nothing a browser would take for a manifest,
        // is gone as far as we are concerned. A file we may not read may
        // well be ours, and stays.
        if (std::find(std::begin(kNothingToRead), std::end(kNothingToRead), unread.code()) ==
            std::end(kNothingToRead))
          stayed.push_back(HelperError::fileFailure(unread));
        break;
      }
      std::optional<nlohmann::json> object = parseManifestObject(*bytes);
      if (!object) break;
      if (folder && !(read.folder == *folder)) {
        stayed.push_back(HelperError::fileFailure({platform::kChangedMeanwhile,
                                                   platform::Failure::Action::remove, target,
                                                   platform::Failure::Reason::changedMeanwhile}));
        break;
      }
      folder = read.folder;
      auto member = object->find("path");
      if (member == object->end() || !member->is_string()) break;
      if (!belongsToHelper(connector, member->get_ref<const std::string&>())) break;
      auto removed = files.removeFile(target, read);
      if (removed) break;
      if (removed.code() != platform::kChangedMeanwhile || attempt == kAttempts) {
        stayed.push_back(HelperError::fileFailure(removed.failure()));
        break;
      }
    }
  }
  return stayed;
}

}  // namespace tessavin
