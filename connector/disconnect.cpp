#include <cerrno>
#include <optional>

#include "connector/connector.h"
#include "connector/manifest_file.h"
#include "connector/platform/files.h"
#include "connector/platform/text.h"

namespace tessavin {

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
      auto bytes = readManifestBytes(target, *files_, &read);
      if (!bytes) break;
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
