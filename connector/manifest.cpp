#include "connector/manifest.h"

#include <algorithm>

#include "connector/manifest_file.h"
#include "connector/platform/text.h"

namespace tessavin {

namespace {

constexpr std::string_view kDescription =
    "Tessavin vault bridge (moves encrypted vault bytes only)";

const Connector::Manifest& manifestOf(const Connector& connector, Connector::Kind kind) {
  return connector.registration().manifests[static_cast<std::size_t>(kind)];
}

}  // namespace

Connector::Manifest makeManifest(const std::string& hostPath,
                                 const std::vector<std::string>& chromiumIds,
                                 Connector::Kind kind) {
  // nlohmann::json keeps object members in a sorted map, so serialising it
  // puts the allowed list first, as browsers and our own readers expect.
  Connector::Manifest made;
  nlohmann::json& m = made.object;
  m = nlohmann::json::object();
  m["name"] = std::string(Connector::hostName);
  m["description"] = std::string(kDescription);
  m["path"] = hostPath;
  m["type"] = "stdio";
  if (kind == Connector::Kind::chromium) {
    nlohmann::json origins = nlohmann::json::array();
    for (const std::string& id : chromiumIds) {
      std::string origin = "chrome-extension://" + id + "/";
      made.allowed.push_back(platform::text::nfc(origin));
      origins.push_back(std::move(origin));
    }
    m["allowed_origins"] = std::move(origins);
    // Compared as a set: the order and repeats of a manifest on disk do not
    // matter.
    std::sort(made.allowed.begin(), made.allowed.end());
    made.allowed.erase(std::unique(made.allowed.begin(), made.allowed.end()), made.allowed.end());
  } else {
    m["allowed_extensions"] = nlohmann::json::array({std::string(Connector::firefoxExtensionId)});
    made.allowed.push_back(platform::text::nfc(Connector::firefoxExtensionId));
  }
  try {
    // nlohmann never escapes "/", and writes other characters as UTF-8.
    made.bytes = m.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    made.unwritable = Connector::Manifest::Unwritable::notText;
    return made;
  }
  // Written, a manifest over the read cap would read as no manifest, and
  // --disconnect would leave it. Only IDs that no browser uses (full of
  // characters JSON must escape) get there.
  if (made.bytes.size() > kManifestSizeLimit) {
    made.bytes.clear();
    made.unwritable = Connector::Manifest::Unwritable::tooLarge;
  }
  return made;
}

const nlohmann::json& manifest(const Connector& connector, const Connector::Browser& browser) {
  return manifestOf(connector, browser.kind).object;
}

const std::string& manifestData(const Connector& connector, const Connector::Browser& browser) {
  const Connector::Manifest& made = manifestOf(connector, browser.kind);
  switch (made.unwritable) {
    case Connector::Manifest::Unwritable::no:
      break;
    case Connector::Manifest::Unwritable::notText:
      throw HelperError::manifestNotText(browser.name, connector.hostPath());
    case Connector::Manifest::Unwritable::tooLarge:
      throw HelperError::manifestTooLarge(
          browser.name, connector.chromiumIds().size() - Connector::builtInChromiumIds.size(),
          kManifestSizeLimit >> 20);
  }
  return made.bytes;
}

}  // namespace tessavin
