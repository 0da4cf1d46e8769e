#include "connector/connector.h"

#include "connector/manifest_file.h"
#include "connector/platform/atomic_file.h"
#include "connector/platform/files.h"
#include "connector/platform/text.h"

namespace tessavin {

std::vector<Connector::Browser> Connector::connectAll() const {
  if (!hostExists()) throw HelperError::missingHost(hostPath_);
  std::vector<Browser> written;
  for (const Browser& browser : browsers) {
    if (!isInstalled(browser)) continue;
    const std::string target = manifestURL(browser);
    platform::createDirectories(platform::parentPath(target));
    platform::writeFileAtomically(target, manifestData(browser));
    written.push_back(browser);
  }
  return written;
}

void Connector::disconnectAll() const {
  for (const Browser& browser : browsers) {
    const std::string target = manifestURL(browser);
    auto object = readManifestObject(target);
    if (!object) continue;
    auto member = object->find("path");
    if (member == object->end() || !member->is_string()) continue;
    const std::string& path = member->get_ref<const std::string&>();
    const bool ours = !hostPath_.empty() && platform::text::equal(path, hostPath_);
    if (ours || platform::text::contains(path, kHelperAppName))
      platform::removeFile(target);
  }
}

}  // namespace tessavin
