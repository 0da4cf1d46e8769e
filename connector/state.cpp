#include "connector/connector.h"

#include <algorithm>
#include <optional>

#include "connector/manifest_file.h"
#include "connector/platform/files.h"
#include "connector/platform/text.h"

namespace tessavin {

namespace text = platform::text;

namespace {

// The array's strings, or nullopt when `value` is not an array of strings.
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

std::vector<std::string> sortedUnique(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

std::optional<nlohmann::json> readManifestObject(const std::string& path) {
  auto bytes = platform::readRegularFile(path);
  if (!bytes) return std::nullopt;
  // The JSON reader takes a NUL byte for the end of the text, so a manifest
  // followed by a NUL and anything at all would pass as that manifest. JSON
  // text never holds a raw NUL, and a browser rejects such a file.
  if (bytes->find('\0') != std::string::npos) return std::nullopt;
  nlohmann::json parsed = nlohmann::json::parse(*bytes, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::string manifestPathMember(const nlohmann::json& object) {
  auto it = object.find("path");
  if (it == object.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

bool Connector::isInstalled(const Browser& browser) const {
  const std::vector<std::string> dirs = dataDirPaths(browser);
  return std::any_of(dirs.begin(), dirs.end(), [](const std::string& dir) { return platform::isDirectory(dir); });
}

bool Connector::hostExists() const { return platform::isExecutable(hostPath_); }

Connector::State Connector::state(const Browser& browser) const {
  if (!isInstalled(browser)) return State::notInstalled();
  auto object = readManifestObject(manifestURL(browser));
  if (!object) return State::off();

  std::string path = manifestPathMember(*object);
  if (!text::equal(path, hostPath_)) return State::otherHost(path);

  nlohmann::json expected = manifest(browser);
  if (browser.kind == Kind::chromium) {
    auto found = stringList(*object, "allowed_origins");
    auto want = stringList(expected, "allowed_origins");
    std::vector<std::string> have = found ? sortedUnique(*found) : std::vector<std::string>{};
    return have == sortedUnique(*want) ? State::connected() : State::otherHost(path);
  }
  auto found = stringList(*object, "allowed_extensions");
  if (!found) return State::otherHost(path);
  return *found == *stringList(expected, "allowed_extensions") ? State::connected()
                                                               : State::otherHost(path);
}

}  // namespace tessavin
