#include "connector/connector.h"

#include <unistd.h>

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
      folders_(layout, home_, env) {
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

  // The user's own folders come after the table's browsers, each a browser
  // of its own named by its folder.
  // Managed preferences of one's own lie under one's login name.
  if (layout == platform::Layout::macos) accountName_ = platform::accountName();

  auto declared = std::make_shared<Declared>();
  declared->file = readFoldersFile(*files_, folders_.resolve(foldersFileLocation(layout)), home_);
  for (const DeclaredFolder& folder : declared->file.folders)
    declared->ids.push_back("folder-" + std::to_string(folder.line));
  auto all = std::make_shared<std::vector<Browser>>(browsersOf(layout));
  for (std::size_t i = 0; i < declared->file.folders.size(); ++i) {
    const DeclaredFolder& folder = declared->file.folders[i];
    all->push_back(Browser{.id = declared->ids[i],
                           .name = folder.folder,
                           .kind = folder.kind,
                           .listing = Listing::always,
                           .macos = {},
                           .linux = {},
                           .folder = folder.folder});
  }
  declared_ = std::move(declared);
  browsers_ = std::move(all);

  chromiumIds_.assign(builtInChromiumIds.begin(), builtInChromiumIds.end());
  if (auto extras = bundle.stringArray("TSExtraChromiumExtensionIDs"))
    appendDistinct(chromiumIds_, *extras);
}

std::string Connector::appSupport() const {
  return platform::joinPath(platform::joinPath(home_, "Library"), "Application Support");
}

namespace {

// Where macOS keeps the preferences an administrator enforces.
constexpr std::string_view kManagedPreferences = "/Library/Managed Preferences";

}  // namespace

std::vector<std::string> Connector::dataDirPaths(const Browser& browser) const {
  if (browser.declared()) return {platform::parentPath(std::string(browser.folder))};
  const BrowserPlace& place = browser.in(layout_);
  std::vector<std::string> paths = {folders_.resolve(place.sign)};
  for (const platform::Location& sign : place.moreSigns) paths.push_back(folders_.resolve(sign));
  return paths;
}

std::string Connector::manifestURL(const Browser& browser) const {
  if (browser.declared())
    return platform::joinPath(browser.folder, std::string(hostName) + ".json");
  return platform::joinPath(manifestFolderPath(browser.in(layout_), folders_),
                            std::string(hostName) + ".json");
}

std::optional<PolicyBlock> Connector::policyBlock(const Browser& browser) const {
  if (browser.declared() || browser.kind != Kind::chromium) return std::nullopt;
  const std::string_view policies = browser.in(layout_).policies;
  if (policies.empty()) return std::nullopt;
  std::vector<PolicySource> sources;
  if (layout_ == platform::Layout::linux) {
    sources = readPolicyFolder(*files_, std::string(policies));
  } else {
    // The user's own managed preferences come before the machine's.
    const std::string file = std::string(policies) + ".plist";
    std::vector<std::string> paths;
    if (!accountName_.empty())
      paths.push_back(
          platform::joinPath(platform::joinPath(kManagedPreferences, accountName_), file));
    paths.push_back(platform::joinPath(kManagedPreferences, file));
    sources = readManagedPreferences(*files_, paths);
  }
  return tessavin::policyBlock(sources, hostName);
}

std::optional<HelperError> Connector::homeRefusal() const {
  // Root's files in a user's home (sudo keeps HOME) would lock that user
  // out of them: the user could neither replace nor remove them.
  const std::optional<uid_t> owner = files_->ownerOf(home_);
  const uid_t user = ::geteuid();
  if (!owner || *owner == user) return std::nullopt;
  return HelperError::foreignHome(home_, platform::userName(*owner), platform::userName(user));
}

std::optional<HelperError> Connector::registrationRefusal() const {
  if (auto refusal = homeRefusal()) return refusal;
  // A copy the system made up for this run is judged by where it lies
  // before who may change it: moving it is the one thing that helps.
  if (!intendedHostPath_.empty() && platform::isTranslocated(intendedHostPath_))
    return HelperError::translocated(intendedHostPath_);
  if (untrustedCopy_) return untrustedCopy_;
  if (hostPath_.empty() || hostPath_.front() != '/') return HelperError::relativeHost(hostPath_);
  if (!hostExists()) return HelperError::missingHost(hostPath_);
  if (!sharedFolder_.empty()) return HelperError::sharedFolder(sharedFolder_);
  return std::nullopt;
}

}  // namespace tessavin
