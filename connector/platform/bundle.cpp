#include "connector/platform/bundle.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

#include "connector/platform/files.h"
#include "connector/platform/plist_check.h"
#include "connector/platform/text.h"

namespace tessavin::platform {

namespace {

struct PlistDeleter {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Only bytes that passed the limits check reach the library.
PlistPtr parsePlist(const std::string& data) {
  if (!plist::withinParserLimits(data)) return PlistPtr(nullptr);
  plist_t root = nullptr;
  auto length = static_cast<uint32_t>(data.size());
  if (data.rfind("bplist00", 0) == 0)
    plist_from_bin(data.data(), length, &root);
  else
    plist_from_xml(data.data(), length, &root);
  return PlistPtr(root);
}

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

Bundle Bundle::afterExamining(std::string root, const PathTrust& outcome) {
  if (outcome.trusted()) {
    Bundle bundle(std::move(root), Trust::examine);
    bundle.sharedFolder_ = outcome.sharedFolder;
    return bundle;
  }
  Bundle bundle(std::move(root), Trust::nothing);
  bundle.refusal_ = outcome.verdict == PathTrust::Verdict::changeable ? Refusal::changeable
                                                                      : Refusal::unexaminable;
  bundle.culprit_ = outcome.culprit;
  return bundle;
}

Bundle Bundle::containing(const std::string& executableRealPath) {
  if (executableRealPath.empty()) {
    Bundle bundle("", Trust::nothing);
    bundle.refusal_ = Refusal::unknownPath;
    return bundle;
  }
  if (auto root = rootAbove(executableRealPath, kProgramFolder))
    return afterExamining(*root, examinePath(executableRealPath));
  Bundle bundle(parentPath(executableRealPath), Trust::nothing);
  bundle.refusal_ = Refusal::notABundle;
  return bundle;
}

Bundle Bundle::holding(const std::string& realPath, std::string_view folder) {
  if (auto root = rootAbove(realPath, folder)) return afterExamining(*root, examinePath(realPath));
  Bundle bundle("", Trust::nothing);
  bundle.refusal_ = Refusal::notABundle;
  return bundle;
}

Bundle Bundle::main() { return containing(executablePath()); }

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
      result.culprit = culprit_;
      return result;
    case Trust::examine:
      break;
  }
  // The program's examination passed "<root>/Contents" and everything above.
  const PathTrust below =
      examinePathBelow(result.location, joinPath(root_, std::string(kContentsFolder)));
  if (!below.trusted()) {
    result.refusal = below.verdict == PathTrust::Verdict::changeable ? Refusal::changeable
                                                                     : Refusal::unexaminable;
    result.culprit = below.culprit;
    return result;
  }
  result.path = result.location;
  result.sharedFolder = below.sharedFolder.empty() ? sharedFolder_ : below.sharedFolder;
  return result;
}

std::optional<std::vector<std::string>> Bundle::stringArray(const std::string& key) const {
  const std::string path = trustedFile(kInfoPlistRelativePath);
  if (path.empty()) return std::nullopt;
  auto data = readRegularFile(path, plist::kMaxFileSize);
  if (!data || data->empty()) return std::nullopt;
  PlistPtr root = parsePlist(*data);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t value = plist_dict_get_item(root.get(), key.c_str());
  if (value == nullptr || plist_get_node_type(value) != PLIST_ARRAY) return std::nullopt;
  std::vector<std::string> result;
  result.reserve(plist_array_get_size(value));
  // Asking for the item at an index walks the list from its start; iterate.
  plist_array_iter iter = nullptr;
  plist_array_new_iter(value, &iter);
  std::unique_ptr<void, decltype(&std::free)> ownedIter(iter, &std::free);
  for (plist_t item = nullptr;;) {
    plist_array_next_item(value, iter, &item);
    if (item == nullptr) break;
    if (plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
    // The library asserts when asked to copy a text that holds a NUL, so
    // look at its bytes in place.
    uint64_t length = 0;
    const char* s = plist_get_string_ptr(item, &length);
    if (s == nullptr) return std::nullopt;
    std::string_view entry(s, static_cast<std::size_t>(length));
    // No browser can name an extension with a NUL or with bytes that are not
    // UTF-8, and a manifest cannot carry the latter.
    if (entry.find('\0') != std::string_view::npos || !text::isValidUtf8(entry))
      return std::nullopt;
    result.emplace_back(entry);
  }
  return result;
}

}  // namespace tessavin::platform
