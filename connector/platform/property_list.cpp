#include "connector/platform/property_list.h"

namespace tessavin::platform::plist {

std::optional<Value> value(std::string_view bytes, std::string_view key) {
  if (bytes.size() > kMaxFileSize) return std::nullopt;
  if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) return binaryValue(bytes, key);
  return xmlValue(bytes, key);
}

std::optional<std::vector<std::string>> stringArray(std::string_view bytes, std::string_view key) {
  auto found = value(bytes, key);
  if (!found || !std::holds_alternative<std::vector<std::string>>(*found)) return std::nullopt;
  return std::get<std::vector<std::string>>(std::move(*found));
}

std::optional<bool> boolean(std::string_view bytes, std::string_view key) {
  auto found = value(bytes, key);
  if (!found || !std::holds_alternative<bool>(*found)) return std::nullopt;
  return std::get<bool>(*found);
}

}  // namespace tessavin::platform::plist
