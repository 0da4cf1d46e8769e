#include <algorithm>
#include <new>
#include <optional>

#include "connector/connector.h"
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

bool Connector::isInstalled(const Browser& browser) const {
  const std::vector<std::string> dirs = dataDirPaths(browser);
  return std::any_of(dirs.begin(), dirs.end(),
                     [this](const std::string& dir) { return files_->isDirectory(dir); });
}

std::vector<SandboxedInstall> Connector::sandboxedInstalls() const {
  std::vector<SandboxedInstall> present;
  for (const SandboxedInstall& install : sandboxTable())
    if (install.layout == layout_ && files_->isDirectory(folders_.resolve(install.sign)))
      present.push_back(install);
  return present;
}

bool Connector::hostExists() const { return files_->isExecutable(hostPath_); }

Connector::State Connector::state(const Browser& browser) const {
  return readState(browser, nullptr);
}

Connector::State Connector::readState(const Browser& browser, platform::FileIdentity* read) const {
  if (!isInstalled(browser)) return State::notInstalled();
  try {
    auto bytes = readManifestBytes(manifestURL(browser), *files_, read);
    if (!bytes) return State::off();
    return compareManifest(browser, *bytes);
  } catch (const std::bad_alloc&) {
    return State::off();
  }
}

Connector::State Connector::compareManifest(const Browser& browser,
                                            const std::string& bytes) const {
  auto object = parseManifestObject(bytes);
  if (!object) return State::off();

  std::string path = manifestPathMember(*object);
  if (!namesOwnHost(path)) return State::otherHost(path);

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
