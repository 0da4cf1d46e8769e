#include "connector/connector.h"
#include "connector/manifest_file.h"
#include "connector/platform/text.h"

namespace tessavin {

namespace {

constexpr std::string_view kDescription =
    "Tessavin vault bridge (moves encrypted vault bytes only)";

}  // namespace

nlohmann::json Connector::manifest(const Browser& browser) const {
  // nlohmann::json keeps object members in a sorted map, so serialising it
  // puts the allowed list first, as browsers and our own readers expect.
  nlohmann::json m = nlohmann::json::object();
  m["name"] = std::string(hostName);
  m["description"] = std::string(kDescription);
  m["path"] = hostPath_;
  m["type"] = "stdio";
  if (browser.kind == Kind::chromium) {
    nlohmann::json origins = nlohmann::json::array();
    for (const std::string& id : chromiumIds_) origins.push_back("chrome-extension://" + id + "/");
    m["allowed_origins"] = std::move(origins);
  } else {
    m["allowed_extensions"] = nlohmann::json::array({std::string(firefoxExtensionId)});
  }
  return m;
}

std::string Connector::manifestData(const Browser& browser) const {
  std::string data;
  try {
    // nlohmann never escapes "/", and writes other characters as UTF-8.
    data = manifest(browser).dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    throw SerializationError(
        "The manifest for " + std::string(browser.name) +
        " cannot be written: the host path or an extension ID is not valid UTF-8 text (" +
        platform::text::escaped(hostPath_) + ").");
  }
  // Written, a manifest over the read cap would read as no manifest, and
  // --disconnect would leave it. Only IDs that no browser uses (full of
  // characters JSON must escape) get there.
  if (data.size() > kManifestSizeLimit)
    throw SerializationError("The manifest for " + std::string(browser.name) +
                             " cannot be written: the extra extension IDs of Info.plist (" +
                             std::to_string(chromiumIds_.size() - builtInChromiumIds.size()) +
                             ") would make it larger than " +
                             std::to_string(kManifestSizeLimit >> 20) +
                             " MiB, the most a manifest may hold.");
  return data;
}

}  // namespace tessavin
