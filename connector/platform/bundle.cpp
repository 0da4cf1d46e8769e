#include "connector/platform/bundle.h"

#include <sys/stat.h>

#include "connector/platform/files.h"
#include "connector/platform/property_list.h"
#include "connector/platform/text.h"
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

Bundle::Bundle(std::string root, std::shared_ptr<const FileSystem> files)
    : Bundle(std::move(root), Trust::named, std::move(files)) {}

Bundle::Bundle(std::string root, Trust trust, std::shared_ptr<const FileSystem> files)
    : files_(std::move(files)), root_(std::move(root)), trust_(trust) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

Bundle Bundle::afterExamining(std::string root, const PathTrust& outcome,
                              std::shared_ptr<const FileSystem> files) {
  if (outcome.trusted()) {
    Bundle bundle(std::move(root), Trust::examine, std::move(files));
    bundle.sharedFolder_ = outcome.sharedFolder;
    return bundle;
  }
  Bundle bundle(std::move(root), Trust::nothing, std::move(files));
  bundle.refusal_ = Refusal::untrusted;
  bundle.found_ = outcome;
  return bundle;
}

Bundle Bundle::containing(const std::string& executableRealPath,
                          std::shared_ptr<const FileSystem> files) {
  if (executableRealPath.empty()) {
    Bundle bundle("", Trust::nothing, std::move(files));
    bundle.refusal_ = Refusal::unknownPath;
    return bundle;
  }
  if (auto root = rootAbove(executableRealPath, kProgramFolder)) {
    const PathTrust outcome = examinePath(*files, executableRealPath);
    return afterExamining(*root, outcome, std::move(files));
  }
  Bundle bundle(parentPath(executableRealPath), Trust::nothing, std::move(files));
  bundle.refusal_ = Refusal::notABundle;
  return bundle;
}

Bundle Bundle::holding(const std::string& realPath, std::string_view folder,
                       std::shared_ptr<const FileSystem> files) {
  if (auto root = rootAbove(realPath, folder)) {
    const PathTrust outcome = examinePath(*files, realPath);
    return afterExamining(*root, outcome, std::move(files));
  }
  Bundle bundle("", Trust::nothing, std::move(files));
  bundle.refusal_ = Refusal::notABundle;
  return bundle;
}

Bundle Bundle::main(std::shared_ptr<const FileSystem> files) {
  return containing(executablePath(), std::move(files));
}

std::string Bundle::infoPlistPath() const {
  return joinPath(root_, std::string(kInfoPlistRelativePath));
}

std::string Bundle::resourcePath(std::string_view name) const {
  return joinPath(joinPath(root_, std::string(kResourcesFolder)), std::string(name));
}

Bundle::File Bundle::file(std::string_view relative) const {
  File result;
  if (!root_.empty() || trust_ == Trust::named)
    result.location = joinPath(root_, std::string(relative));
  switch (trust_) {
    case Trust::named:
      result.path = result.location;
      return result;
    case Trust::nothing:
      result.refusal = refusal_;
      result.trust = found_;
      return result;
    case Trust::examine:
      break;
  }
  // The program's examination passed "<root>/Contents" and everything above.
  const PathTrust below =
      examinePathBelow(*files_, result.location, joinPath(root_, std::string(kContentsFolder)));
  if (!below.trusted()) {
    result.refusal = Refusal::untrusted;
    result.trust = below;
    return result;
  }
  result.path = result.location;
  result.sharedFolder = below.sharedFolder.empty() ? sharedFolder_ : below.sharedFolder;
  return result;
}

std::optional<std::vector<std::string>> Bundle::stringArray(const std::string& key) const {
  const std::string path = trustedFile(kInfoPlistRelativePath);
  if (path.empty()) return std::nullopt;
  const auto read = files_->readRegularFile(path, plist::kMaxFileSize);
  if (!read) return std::nullopt;
  return plist::stringArray(read.value().bytes, key);
}

}  // namespace tessavin::platform
