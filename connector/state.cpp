#include "connector/state.h"

#include <algorithm>
#include <new>
#include <optional>

#include "connector/folders_file.h"
#include "connector/manifest_file.h"
#include "connector/platform/files.h"
#include "connector/platform/text.h"

namespace tessavin {

namespace text = platform::text;

namespace {

// The array's strings in canonical form, or nullopt when the member is not
// an array of strings.
std::optional<std::vector<std::string>> stringList(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(text::nfc(item.get_ref<const std::string&>()));
  }
  return out;
}

Connector::State compareManifest(const Connector& connector, const Connector::Browser& browser,
                                 const std::string& bytes) {
  using State = Connector::State;
  auto object = parseManifestObject(bytes);
  if (!object) return State::off();

  std::string path = manifestPathMember(*object);
  if (!namesOwnHost(connector, path)) return State::otherHost(path);

  const std::vector<std::string>& expected =
      connector.registration().manifests[static_cast<std::size_t>(browser.kind)].allowed;
  if (browser.kind == Connector::Kind::chromium) {
    std::vector<std::string> have =
        stringList(*object, "allowed_origins").value_or(std::vector<std::string>{});
    std::sort(have.begin(), have.end());
    have.erase(std::unique(have.begin(), have.end()), have.end());
    return have == expected ? State::connected() : State::otherHost(path);
  }
  auto found = stringList(*object, "allowed_extensions");
  return found && *found == expected ? State::connected() : State::otherHost(path);
}

}  // namespace

bool isInstalled(const Connector& connector, const Connector::Browser& browser) {
  const platform::FileSystem& files = connector.fileSystem();
  return std::any_of(browser.dataDirs.begin(), browser.dataDirs.end(),
                     [&files](const std::string& dir) { return files.isDirectory(dir); });
}

std::optional<Sentence> folderRefusalOf(const Connector& connector,
                                        const std::string& manifestPath) {
  return folderRefusal(connector.fileSystem(), platform::parentPath(manifestPath), connector.home(),
                       connector.registration().bundleRoot);
}

bool hostExists(const Connector& connector) {
  return connector.fileSystem().isExecutable(connector.hostPath());
}

Connector::State stateAt(const Connector& connector, const Connector::Browser& browser,
                         const std::string& manifestPath, platform::FileIdentity* read) {
  if (!isInstalled(connector, browser)) return Connector::State::notInstalled();
  try {
    auto bytes = readManifestBytes(manifestPath, connector.fileSystem(), read);
    if (!bytes) return Connector::State::off();
    Connector::State found = compareManifest(connector, browser, *bytes);
    // Our manifest, in a folder where others could swap it or where nothing
    // is ever written, is no connection to vouch for.
    if (found.stateCase() == Connector::State::Case::connected &&
        folderRefusalOf(connector, manifestPath))
      return Connector::State::off();
    return found;
  } catch (const std::bad_alloc&) {
    return Connector::State::off();
  }
}

Connector::State state(const Connector& connector, const Connector::Browser& browser) {
  Connector::State found = stateAt(connector, browser, browser.manifestPath);
  for (const std::string& more : browser.moreManifestPaths) {
    if (found.stateCase() != Connector::State::Case::connected) break;
    found = stateAt(connector, browser, more);
  }
  return found;
}

}  // namespace tessavin
