#include "connector/platform/bundle.h"

#include <sys/stat.h>

#include "connector/platform/files.h"
#include "connector/platform/property_list.h"
#include "connector/platform/trust.h"

namespace tessavin::platform {

namespace {

// The folder "<root>/<folder>" when `path` lies directly in it.
std::optional<std::string> rootAbove(const std::string& path, std::string_view folder) {
  const std::string parent = parentPath(path);
  const std::string suffix = "/" + std::string(folder);
  if (path.empty() || parent.size() <= suffix.size() ||
      parent.compare(parent.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  return parent.substr(0, parent.size() - suffix.size());
}

}  // namespace

Bundle::Bundle(std::string root) : Bundle(std::move(root), Trust::named) {}

Bundle::Bundle(std::string root, Trust trust) : root_(std::move(root)), trust_(trust) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

Bundle Bundle::containing(const std::string& executableRealPath) {
  if (executableRealPath.empty()) return Bundle("", Trust::nothing);
  if (auto root = rootAbove(executableRealPath, kProgramFolder))
    return Bundle(*root, isTrustedPath(executableRealPath) ? Trust::examine : Trust::nothing);
  return Bundle(parentPath(executableRealPath), Trust::nothing);
}

Bundle Bundle::holding(const std::string& realPath, std::string_view folder) {
  if (auto root = rootAbove(realPath, folder))
    return Bundle(*root, isTrustedPath(realPath) ? Trust::examine : Trust::nothing);
  return Bundle("", Trust::nothing);
}

Bundle Bundle::main() { return containing(executablePath()); }

std::string Bundle::infoPlistPath() const {
  return joinPath(root_, std::string(kInfoPlistRelativePath));
}

std::string Bundle::resourcePath(std::string_view name) const {
  return joinPath(joinPath(root_, std::string(kResourcesFolder)), std::string(name));
}

std::string Bundle::trustedFile(std::string_view relative) const {
  if (trust_ == Trust::nothing) return "";
  std::string path = joinPath(root_, std::string(relative));
  if (trust_ == Trust::named) return path;
  // A file that is not there yet is safe where only we may create it.
  struct stat st {};
  const bool present = ::lstat(path.c_str(), &st) == 0;
  return isTrustedPathBelow(present ? path : parentPath(path), root_) ? path : "";
}

std::optional<std::vector<std::string>> Bundle::stringArray(const std::string& key) const {
  const std::string path = trustedFile(kInfoPlistRelativePath);
  if (path.empty()) return std::nullopt;
  auto data = readRegularFile(path, plist::kMaxFileSize);
  if (!data) return std::nullopt;
  return plist::stringArray(*data, key);
}

}  // namespace tessavin::platform
