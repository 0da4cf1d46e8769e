// Reading a manifest that is already on disk, shared by the state test,
// disconnecting and repair.
#ifndef TESSAVIN_CONNECTOR_MANIFEST_FILE_H
#define TESSAVIN_CONNECTOR_MANIFEST_FILE_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "connector/build_config.h"
#include "connector/platform/file_system.h"
#include "connector/platform/property_list.h"

namespace tessavin {

class Connector;

// Whose a manifest is, by the host path it names. Three rules, each for its
// reader:
// - namesOwnHost, for the state test: it names this copy's host (never when
//   this copy has none, "");
// - liesInHelperCopy, for repair: the host lies inside a copy of the
//   helper's application, this one or another (the path holds the
//   application's name, case and all);
// - belongsToHelper, for disconnecting: either of the two.
bool namesOwnHost(const Connector& connector, const std::string& path);
bool liesInHelperCopy(std::string_view hostPath);
bool belongsToHelper(const Connector& connector, const std::string& path);

// The most a manifest is read, and the most Connector::manifestData() ever
// writes, so that what --connect writes is always read back (and removed by
// --disconnect). Every extra extension ID of Info.plist adds an origin, which
// takes less than twice the room in a manifest that the ID took in
// Info.plist, so every real ID a readable Info.plist can list fits. A larger
// file is not read, and reads as no manifest at all.
inline constexpr std::size_t kManifestSizeLimit = 2 * platform::plist::kMaxFileSize;

// The JSON object in the regular file at `path`; std::nullopt when the file
// cannot be read, is larger than kManifestSizeLimit, is not JSON (invalid
// UTF-8 and lone surrogates included) or holds something other than an
// object at its top level. `*read`, when given, learns which file was read.
std::optional<nlohmann::json> readManifestObject(
    const std::string& path, const platform::FileSystem& files = *platform::posixFileSystem(),
    platform::FileIdentity* read = nullptr);

// The bytes of the regular file at `path`, within kManifestSizeLimit;
// std::nullopt when it cannot be read or is larger. `*read`, when given,
// learns which file was read; `*failure`, when given, why it could not be
// (left alone when it could).
std::optional<std::string> readManifestBytes(const std::string& path,
                                             const platform::FileSystem& files,
                                             platform::FileIdentity* read = nullptr,
                                             platform::Failure* failure = nullptr);

// The JSON object that `bytes` hold; std::nullopt as readManifestObject()
// says.
std::optional<nlohmann::json> parseManifestObject(const std::string& bytes);

// The object's "path" member, or "" when it is absent or not a string.
std::string manifestPathMember(const nlohmann::json& object);

}  // namespace tessavin

#endif
