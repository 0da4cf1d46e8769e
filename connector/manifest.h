// The manifest this copy writes: its content for each kind of browser and
// its bytes.
#ifndef TESSAVIN_CONNECTOR_MANIFEST_H
#define TESSAVIN_CONNECTOR_MANIFEST_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "connector/connector.h"

namespace tessavin {

// The manifest naming the host `hostPath` that allows `chromiumIds` (for the
// Chromium family) or our Firefox add-on, serialised; unwritable when a text
// is not valid UTF-8, or when the bytes would be larger than
// kManifestSizeLimit (manifest_file.h), the most a manifest is read.
Connector::Manifest makeManifest(const std::string& hostPath,
                                 const std::vector<std::string>& chromiumIds, Connector::Kind kind);

// The manifest `connector` writes for `browser`'s kind.
const nlohmann::json& manifest(const Connector& connector, const Connector::Browser& browser);
// Its bytes: pretty-printed UTF-8 JSON, keys sorted, slashes plain, nothing
// after the closing brace. Throws HelperError (manifestNotText,
// manifestTooLarge, naming `browser`) when it cannot be written. The bytes
// live as long as `connector`.
const std::string& manifestData(const Connector& connector, const Connector::Browser& browser);

}  // namespace tessavin

#endif
