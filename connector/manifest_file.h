// Reading a manifest that is already on disk, shared by the state test,
// disconnecting and repair.
#ifndef TESSAVIN_CONNECTOR_MANIFEST_FILE_H
#define TESSAVIN_CONNECTOR_MANIFEST_FILE_H

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessavin {

// Any host path holding this text lies inside a copy of the helper.
inline constexpr std::string_view kHelperAppName = "Tessavin Browser Helper";

// The JSON object in the regular file at `path`; std::nullopt when the file
// cannot be read, is not JSON (invalid UTF-8 and lone surrogates included)
// or holds something other than an object at its top level.
std::optional<nlohmann::json> readManifestObject(const std::string& path);

// The object's "path" member, or "" when it is absent or not a string.
std::string manifestPathMember(const nlohmann::json& object);

}  // namespace tessavin

#endif
