#include "connector/platform/bundle.h"

#include "connector/platform/files.h"
#include "connector/platform/property_list.h"

namespace tessavin::platform {

namespace {

constexpr std::string_view kMacOSFolder = "/Contents/MacOS";

}  // namespace

Bundle::Bundle(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

Bundle Bundle::containing(const std::string& executableRealPath) {
  std::string folder = parentPath(executableRealPath);
  if (folder.size() > kMacOSFolder.size() &&
      folder.compare(folder.size() - kMacOSFolder.size(), kMacOSFolder.size(), kMacOSFolder) == 0)
    return Bundle(folder.substr(0, folder.size() - kMacOSFolder.size()));
  return Bundle(folder);
}

Bundle Bundle::main() { return containing(executablePath()); }

std::string Bundle::infoPlistPath() const { return joinPath(root_, "Contents/Info.plist"); }

std::optional<std::vector<std::string>> Bundle::stringArray(const std::string& key) const {
  auto data = readRegularFile(infoPlistPath(), 4u << 20);
  if (!data) return std::nullopt;
  return stringArrayInPropertyList(*data, key);
}

}  // namespace tessavin::platform
