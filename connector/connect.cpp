#include "connector/connector.h"

#include "connector/manifest_file.h"
#include "connector/platform/files.h"
#include "connector/platform/text.h"

namespace tessavin {

std::vector<Connector::Browser> Connector::connectAll() const {
  if (!hostExists()) throw HelperError::missingHost(hostPath_);
  std::vector<Browser> written;
  for (const Browser& browser : browsers) {
    if (!isInstalled(browser)) continue;
    const std::string target = manifestURL(browser);
    const std::string folder = platform::parentPath(target);
    auto made = files_->createDirectories(folder);
    if (!made) throw platform::FileError(folder, made.failure());
    // Written into the folder just made or found, or not at all.
    auto saved = files_->replaceFile(target, manifestData(browser), &made.value());
    if (!saved) throw platform::FileError(target, saved.failure());
    written.push_back(browser);
  }
  return written;
}

std::vector<platform::FileError> Connector::disconnectAll() const {
  std::vector<platform::FileError> stayed;
  for (const Browser& browser : browsers) {
    const std::string target = manifestURL(browser);
    platform::FileIdentity read;
    auto object = readManifestObject(target, *files_, &read);
    if (!object) continue;
    auto member = object->find("path");
    if (member == object->end() || !member->is_string()) continue;
    const std::string& path = member->get_ref<const std::string&>();
    if (!platform::text::equal(path, hostPath_) && !platform::text::contains(path, kHelperAppName))
      continue;
    auto removed = files_->removeFile(target, read);
    if (!removed) stayed.emplace_back(target, removed.failure());
  }
  return stayed;
}

}  // namespace tessavin
