#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>

#include "connector/connector.h"
#include "connector/manifest_file.h"
#include "connector/platform/files.h"
#include "connector/platform/text.h"

namespace tessavin {

namespace {

// Why a manifest could not be read, when that means no manifest a browser
// could read is there: nothing at all (or a name too long to be), a folder,
// a socket, FIFO or device, a loop of links, or a file over the size limit.
constexpr int kNothingToRead[] = {0,     ENOENT, ENOTDIR, ENAMETOOLONG, EISDIR,
                                  ENXIO, EINVAL, ELOOP,   EFBIG};

}  // namespace

std::vector<platform::FileError> Connector::disconnectAll() const {
  // Another program may replace a manifest between our read and our
  // removal; the new file is then read and judged afresh, as long as it
  // lies in the same folder. Each retry needs such a change.
  constexpr int kAttempts = 32;
  std::vector<platform::FileError> stayed;
  if (auto refusal = homeRefusal()) {
    stayed.emplace_back(home_, platform::Failure(EPERM, refusal->sentence()));
    return stayed;
  }
  for (const Browser& browser : browsers()) {
    const std::string target = manifestURL(browser);
    std::optional<platform::Inode> folder;
    for (int attempt = 1;; ++attempt) {
      platform::FileIdentity read;
      platform::Failure unread;
      auto bytes = readManifestBytes(target, *files_, &read, &unread);
      if (!bytes) {
        // Nothing there, or nothing a browser would take for a manifest,
        // is gone as far as we are concerned. A file we may not read may
        // well be ours, and stays.
        if (std::find(std::begin(kNothingToRead), std::end(kNothingToRead), unread.code()) ==
            std::end(kNothingToRead))
          stayed.emplace_back(target, unread);
        break;
      }
      std::optional<nlohmann::json> object = parseManifestObject(*bytes);
      if (!object) break;
      if (folder && !(read.folder == *folder)) {
        stayed.emplace_back(target,
                            platform::failureOf("remove", target, platform::kChangedMeanwhile));
        break;
      }
      folder = read.folder;
      auto member = object->find("path");
      if (member == object->end() || !member->is_string()) break;
      if (!belongsToHelper(member->get_ref<const std::string&>())) break;
      auto removed = files_->removeFile(target, read);
      if (removed) break;
      if (removed.code() != platform::kChangedMeanwhile || attempt == kAttempts) {
        stayed.emplace_back(target, removed.failure());
        break;
      }
    }
  }
  return stayed;
}

}  // namespace tessavin
