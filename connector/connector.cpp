#include "connector/connector.h"

#include <unordered_set>

#include "connector/platform/files.h"
#include "connector/platform/home.h"
#include "connector/platform/text.h"
#include "connector/platform/translocation.h"

namespace tessavin {

namespace text = platform::text;

namespace {

// Appends each non-empty entry of `extras` that is not canonically equal to
// an ID already in `ids`. Each text is normalised once and looked up in a
// hash set, so a long list costs about as much as reading it.
void appendDistinct(std::vector<std::string>& ids, const std::vector<std::string>& extras) {
  std::unordered_set<std::string> seen;
  seen.reserve(ids.size() + extras.size());
  for (const std::string& id : ids) seen.insert(text::nfc(id));
  for (const std::string& id : extras) {
    if (!id.empty() && seen.insert(text::nfc(id)).second) ids.push_back(id);
  }
}

}  // namespace

const std::array<std::string, 2> Connector::builtInChromiumIds = {
    "fkbmohdlajcpgeinfkbmohdlajcpgein",
    "pgcoakimebhjdnlfpgcoakimebhjdnlf",
};

namespace {

std::vector<Connector::Browser> browsersIn(platform::Layout layout) {
  std::vector<Connector::Browser> list;
  for (const Browser& browser : browserTable())
    if (browser.in(layout).exists()) list.push_back(browser);
  return list;
}

}  // namespace

const std::vector<Connector::Browser>& Connector::browsersOf(platform::Layout layout) {
  static const std::vector<Browser> macosList = browsersIn(platform::Layout::macos);
  static const std::vector<Browser> linuxList = browsersIn(platform::Layout::linux);
  return layout == platform::Layout::macos ? macosList : linuxList;
}

bool Connector::State::operator==(const State& other) const {
  return case_ == other.case_ && text::equal(path_, other.path_);
}

bool Connector::VaultState::operator==(const VaultState& other) const {
  return case_ == other.case_ && text::equal(text_, other.text_);
}

Connector::Connector(const platform::Environment& env, const platform::Bundle& bundle,
                     platform::Layout layout, std::shared_ptr<const platform::FileSystem> files)
    : home_(platform::homeDirectory(env)),
      files_(std::move(files)),
      layout_(layout),
      folders_(layout, home_, env),
      browsers_(&browsersOf(layout)) {
  auto host = env.find("TESSAVIN_HELPER_HOST");
  if (host != env.end() && !host->second.empty()) {
    hostPath_ = host->second;
    intendedHostPath_ = hostPath_;
  } else {
    platform::Bundle::File offered = bundle.file(platform::Bundle::kHostRelativePath);
    hostPath_ = offered.path;
    intendedHostPath_ = offered.path.empty() ? offered.location : offered.path;
    sharedFolder_ = std::move(offered.sharedFolder);
    if (offered.refusal == platform::Bundle::Refusal::notABundle)
      untrustedCopy_ = HelperError::untrustedCopy(offered.refusal, bundle.root());
    else if (offered.refusal != platform::Bundle::Refusal::none)
      untrustedCopy_ = HelperError::untrustedCopy(offered.refusal, offered.culprit);
  }

  chromiumIds_.assign(builtInChromiumIds.begin(), builtInChromiumIds.end());
  if (auto extras = bundle.stringArray("TSExtraChromiumExtensionIDs"))
    appendDistinct(chromiumIds_, *extras);

  // What this copy writes depends on nothing but the above: made once, it
  // serves every write and every comparison with a manifest on disk.
  for (const Browser& browser : browsers()) {
    std::string& own = ownData_[static_cast<std::size_t>(browser.kind)];
    if (!own.empty()) continue;
    try {
      own = serialise(browser);
    } catch (const SerializationError&) {
      // Not valid UTF-8: manifestData() says so when a write needs it.
    }
  }
}

std::string Connector::appSupport() const {
  return platform::joinPath(platform::joinPath(home_, "Library"), "Application Support");
}

std::vector<std::string> Connector::dataDirPaths(const Browser& browser) const {
  const BrowserPlace& place = browser.in(layout_);
  std::vector<std::string> paths = {folders_.resolve(place.sign)};
  for (const platform::Location& sign : place.moreSigns) paths.push_back(folders_.resolve(sign));
  return paths;
}

std::string Connector::manifestURL(const Browser& browser) const {
  return platform::joinPath(manifestFolderPath(browser.in(layout_), folders_),
                            std::string(hostName) + ".json");
}

HelperError::HelperError(Case c, std::string path, const std::string& description)
    : std::runtime_error(description), case_(c), path_(std::move(path)) {}

HelperError HelperError::missingHost(std::string hostPath) {
  // The path goes to a terminal or a window: keep the sentence valid UTF-8.
  std::string description =
      "The browser connector is missing from this copy of Tessavin Browser Helper (" +
      text::toValidUtf8(hostPath) + "). Download it again from " +
      std::string(Connector::downloadPage) + ".";
  return HelperError(Case::missingHost, std::move(hostPath), description);
}

HelperError HelperError::translocated(std::string hostPath) {
  std::string description =
      "Tessavin Browser Helper is running from a temporary copy that macOS made (" +
      text::toValidUtf8(hostPath) + "): move it to the Applications folder and open it from there.";
  return HelperError(Case::translocated, std::move(hostPath), description);
}

namespace {

std::string quotedPath(const std::string& path) {
  return "\xE2\x80\x9C" + text::toValidUtf8(path) + "\xE2\x80\x9D";
}

constexpr const char* kMoveIt = "move the helper to a folder of your own, then connect again.";

}  // namespace

HelperError HelperError::untrustedCopy(platform::Bundle::Refusal why, std::string path) {
  using Refusal = platform::Bundle::Refusal;
  std::string description;
  switch (why) {
    case Refusal::none:
    case Refusal::unknownPath:
      description =
          "Tessavin Browser Helper cannot learn where its own program lies (its file was "
          "replaced or removed after it started, or the system does not say), so it uses no "
          "browser connector; start it again from its application bundle.";
      break;
    case Refusal::notABundle:
      description =
          "This copy of Tessavin Browser Helper lies outside its application bundle, in " +
          quotedPath(path) + ", so it has no browser connector; download it again from " +
          std::string(Connector::downloadPage) + ".";
      break;
    case Refusal::changeable:
      description =
          "Tessavin Browser Helper does not trust its browser connector, because other users can "
          "change " +
          quotedPath(path) + "; " + kMoveIt;
      break;
    case Refusal::unexaminable:
      description = "Tessavin Browser Helper does not trust its browser connector, because " +
                    quotedPath(path) + " could not be examined; " + kMoveIt;
      break;
  }
  return HelperError(Case::untrustedCopy, std::move(path), description);
}

HelperError HelperError::sharedFolder(std::string folder) {
  std::string description =
      "Tessavin Browser Helper lies inside " + quotedPath(folder) +
      ", which other users may write to, so once this copy is gone another user could put a "
      "program where the browsers would start the connector; " +
      kMoveIt;
  return HelperError(Case::sharedFolder, std::move(folder), description);
}

HelperError HelperError::relativeHost(std::string hostPath) {
  std::string description = "The browser connector " + quotedPath(hostPath) +
                            " is not named by an absolute path, so no browser could start it; set "
                            "TESSAVIN_HELPER_HOST to its full path, then connect again.";
  return HelperError(Case::relativeHost, std::move(hostPath), description);
}

std::optional<HelperError> Connector::registrationRefusal() const {
  if (untrustedCopy_) return untrustedCopy_;
  if (hostPath_.empty() || hostPath_.front() != '/') return HelperError::relativeHost(hostPath_);
  if (!hostExists()) return HelperError::missingHost(hostPath_);
  if (platform::isTranslocated(hostPath_)) return HelperError::translocated(hostPath_);
  if (!sharedFolder_.empty()) return HelperError::sharedFolder(sharedFolder_);
  return std::nullopt;
}

}  // namespace tessavin
