#include "connector/platform/property_list.h"

namespace tessavin::platform::plist {

std::optional<std::vector<std::string>> stringArray(std::string_view bytes, std::string_view key) {
  if (bytes.size() > kMaxFileSize) return std::nullopt;
  if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) return binaryStringArray(bytes, key);
  return xmlStringArray(bytes, key);
}

}  // namespace tessavin::platform::plist
