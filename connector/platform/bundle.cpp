#include "connector/platform/bundle.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

#include "connector/platform/files.h"

namespace tessavin::platform {

namespace {

constexpr std::string_view kMacOSFolder = "/Contents/MacOS";

struct PlistDeleter {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

PlistPtr parsePlist(const std::string& data) {
  plist_t root = nullptr;
  if (data.size() > UINT32_MAX) return PlistPtr(nullptr);
  auto length = static_cast<uint32_t>(data.size());
  if (plist_is_binary(data.data(), length))
    plist_from_bin(data.data(), length, &root);
  else
    plist_from_xml(data.data(), length, &root);
  return PlistPtr(root);
}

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
  if (!data || data->empty()) return std::nullopt;
  PlistPtr root = parsePlist(*data);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t value = plist_dict_get_item(root.get(), key.c_str());
  if (value == nullptr || plist_get_node_type(value) != PLIST_ARRAY) return std::nullopt;
  std::vector<std::string> result;
  uint32_t size = plist_array_get_size(value);
  for (uint32_t i = 0; i < size; ++i) {
    plist_t item = plist_array_get_item(value, i);
    if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
    char* s = nullptr;
    plist_get_string_val(item, &s);
    if (s == nullptr) return std::nullopt;
    result.emplace_back(s);
    std::free(s);
  }
  return result;
}

}  // namespace tessavin::platform
