#include "connector/manifest_file.h"

#include <new>

#include "connector/connector.h"
#include "connector/json_limited.h"
#include "connector/platform/text.h"

namespace tessavin {

std::optional<std::string> readManifestBytes(const std::string& path,
                                             const platform::FileSystem& files,
                                             platform::FileIdentity* read,
                                             platform::Failure* failure) {
  try {
    auto content = files.readRegularFile(path, kManifestSizeLimit);
    if (!content) {
      if (failure != nullptr) *failure = content.failure();
      return std::nullopt;
    }
    if (read != nullptr) *read = content.value().identity;
    return std::move(content.value().bytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<nlohmann::json> parseManifestObject(const std::string& bytes) {
  try {
    nlohmann::json parsed = parseJsonLimited(bytes);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
  } catch (const std::bad_alloc&) {
    // A manifest too big to hold in memory is not one a browser could use.
    return std::nullopt;
  }
}

std::optional<nlohmann::json> readManifestObject(const std::string& path,
                                                 const platform::FileSystem& files,
                                                 platform::FileIdentity* read) {
  auto bytes = readManifestBytes(path, files, read);
  if (!bytes) return std::nullopt;
  return parseManifestObject(*bytes);
}

std::string manifestPathMember(const nlohmann::json& object) {
  auto it = object.find("path");
  if (it == object.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

bool liesInHelperCopy(std::string_view hostPath) {
  return platform::text::contains(hostPath, TESSAVIN_APP_NAME);
}

bool namesOwnHost(const Connector& connector, const std::string& path) {
  return !connector.hostPath().empty() && platform::text::equal(path, connector.hostPath());
}

bool belongsToHelper(const Connector& connector, const std::string& path) {
  return namesOwnHost(connector, path) || liesInHelperCopy(path);
}

}  // namespace tessavin
