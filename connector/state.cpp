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

bool Connector::hostExists() const { return files_->isExecutable(hostPath_); }

Connector::State Connector::state(const Browser& browser) const { return judge(browser, nullptr); }

namespace {

// `path` lies inside the folder `dir`: it can be reached only while `dir`
// is a folder (or a link to one), since the system resolves `dir` first.
bool liesInside(const std::string& path, const std::string& dir) {
  if (dir.empty() || path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0)
    return false;
  return dir.back() == '/' || path[dir.size()] == '/';
}

}  // namespace

Connector::State Connector::judge(const Browser& browser, platform::FileIdentity* read) const {
  try {
    const std::string target = manifestURL(browser);
    const std::vector<std::string> dirs = dataDirPaths(browser);
    // A manifest that can be read inside a data folder proves that folder
    // is there, so the folders are looked at only when it cannot be read.
    const bool proves = std::any_of(
        dirs.begin(), dirs.end(), [&](const std::string& dir) { return liesInside(target, dir); });
    // A browser listed only when installed is usually absent: its folder is
    // looked at first, and then is the one look.
    const bool folderFirst = !proves || browser.listing == Listing::whenInstalled;
    if (folderFirst && !isInstalled(browser)) return State::notInstalled();
    auto bytes = readManifestBytes(target, *files_, read);
    if (!bytes) return folderFirst || isInstalled(browser) ? State::off() : State::notInstalled();
    return compareManifest(browser, *bytes);
  } catch (const std::bad_alloc&) {
    return isInstalled(browser) ? State::off() : State::notInstalled();
  }
}

Connector::State Connector::compareManifest(const Browser& browser,
                                            const std::string& bytes) const {
  auto object = parseManifestObject(bytes);
  if (!object) return State::off();

  std::string path = manifestPathMember(*object);
  // Without a host of our own, no manifest is ours, not even one naming "".
  if (hostPath_.empty() || !text::equal(path, hostPath_)) return State::otherHost(path);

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
