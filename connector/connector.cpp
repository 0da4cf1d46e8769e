#include "connector/connector.h"

#include <stdexcept>
#include <unordered_set>

#include "connector/manifest.h"
#include "connector/platform/files.h"
#include "connector/platform/home.h"
#include "connector/platform/text.h"
#include "connector/vault.h"

namespace tessavin {

namespace text = platform::text;

const std::array<std::string, 2> Connector::builtInChromiumIds = {
    "fkbmohdlajcpgeinfkbmohdlajcpgein",
    "pgcoakimebhjdnlfpgcoakimebhjdnlf",
};

bool Connector::Browser::operator==(const Browser& other) const {
  return id == other.id && name == other.name && dataDirs == other.dataDirs && kind == other.kind;
}

std::vector<std::string> Connector::Browser::manifestPaths() const {
  std::vector<std::string> paths{manifestPath};
  paths.insert(paths.end(), moreManifestPaths.begin(), moreManifestPaths.end());
  return paths;
}

bool Connector::State::operator==(const State& other) const {
  return case_ == other.case_ && text::equal(path_, other.path_);
}

bool Connector::VaultState::operator==(const VaultState& other) const {
  return case_ == other.case_ && text::equal(text_, other.text_);
}

std::vector<ManifestPlace> distinctManifests(std::span<const Connector::Browser> browsers) {
  std::vector<ManifestPlace> places;
  for (const Connector::Browser& browser : browsers)
    for (std::string& path : browser.manifestPaths()) {
      bool known = false;
      for (const ManifestPlace& earlier : places) known = known || earlier.path == path;
      if (!known) places.push_back({std::move(path), &browser});
    }
  return places;
}

std::vector<std::string> allowedChromiumIds(const platform::Bundle& bundle) {
  std::vector<std::string> ids(Connector::builtInChromiumIds.begin(),
                               Connector::builtInChromiumIds.end());
  const auto extras = bundle.stringArray("TSExtraChromiumExtensionIDs");
  if (!extras) return ids;
  // Each text is normalised once and looked up in a hash set, so a long
  // list costs about as much as reading it.
  std::unordered_set<std::string> seen;
  seen.reserve(ids.size() + extras->size());
  for (const std::string& id : ids) seen.insert(text::nfc(id));
  for (const std::string& id : *extras)
    if (!id.empty() && seen.insert(text::nfc(id)).second) ids.push_back(id);
  return ids;
}

namespace {

// Where macOS keeps the preferences an administrator enforces.
constexpr std::string_view kManagedPreferences = "/Library/Managed Preferences";

const std::string kManifestFileName = std::string(Connector::hostName) + ".json";

Connector::Policies policiesOf(const BrowserRow& row, platform::Layout layout,
                               const std::string& accountName) {
  Connector::Policies policies;
  const std::string_view source = row.in(layout).policies;
  if (row.kind != BrowserKind::chromium || source.empty()) return policies;
  if (layout == platform::Layout::linux) {
    policies.form = Connector::Policies::Form::folder;
    policies.paths.emplace_back(source);
    for (const std::string_view more : row.in(layout).morePolicies)
      policies.paths.emplace_back(more);
    return policies;
  }
  // The user's own managed preferences come before the machine's.
  policies.form = Connector::Policies::Form::preferences;
  const std::string file = std::string(source) + ".plist";
  if (!accountName.empty())
    policies.paths.push_back(
        platform::joinPath(platform::joinPath(kManagedPreferences, accountName), file));
  policies.paths.push_back(platform::joinPath(kManagedPreferences, file));
  return policies;
}

Connector::Browser fromRow(const BrowserRow& row, platform::Layout layout,
                           const platform::BaseFolders& folders, const std::string& accountName) {
  const BrowserPlace& place = row.in(layout);
  Connector::Browser browser{
      .id = std::string(row.id),
      .name = std::string(row.name),
      .kind = row.kind,
      .listing = row.listing,
      .source = Connector::Source::table,
      .dataDirs = {folders.resolve(place.sign)},
      .manifestPath = platform::joinPath(manifestFolderPath(place, folders), kManifestFileName),
      .moreManifestPaths = {},
      .policies = policiesOf(row, layout, accountName),
      .line = 0};
  for (const platform::Location& sign : place.moreSigns)
    browser.dataDirs.push_back(folders.resolve(sign));
  for (const platform::Location& folder : place.moreManifestFolders)
    browser.moreManifestPaths.push_back(
        platform::joinPath(folders.resolve(folder), kManifestFileName));
  return browser;
}

// A folder of the folders file is where its browser reads our manifest,
// and the browser is there when the folder's parent is.
Connector::Browser fromFolder(const DeclaredFolder& folder) {
  return {.id = "folder-" + std::to_string(folder.line),
          .name = folder.folder,
          .kind = folder.kind,
          .listing = Listing::always,
          .source = Connector::Source::foldersFile,
          .dataDirs = {platform::parentPath(folder.folder)},
          .manifestPath = platform::joinPath(folder.folder, kManifestFileName),
          .moreManifestPaths = {},
          .policies = {},
          .line = folder.line};
}

}  // namespace

Connector::Connector(const platform::Environment& env, const platform::Bundle& bundle,
                     platform::Layout layout, std::shared_ptr<const platform::FileSystem> files)
    : home_(platform::homeDirectory(env)), layout_(layout), files_(std::move(files)) {
  auto registration = std::make_shared<Registration>();
  auto host = env.find("TESSAVIN_HELPER_HOST");
  if (host != env.end() && !host->second.empty()) {
    registration->hostPath = host->second;
    registration->intendedHostPath = host->second;
  } else {
    platform::Bundle::File offered = bundle.file(platform::Bundle::kHostRelativePath);
    registration->hostPath = offered.path;
    registration->intendedHostPath = offered.path.empty() ? offered.location : offered.path;
    registration->sharedFolder = std::move(offered.sharedFolder);
    switch (offered.refusal) {
      case platform::Bundle::Refusal::none:
        break;
      case platform::Bundle::Refusal::unknownPath:
      case platform::Bundle::Refusal::notABundle:
        registration->untrustedCopy = HelperError::untrustedCopy(offered.refusal, bundle.root());
        break;
      case platform::Bundle::Refusal::untrusted:
        registration->untrustedCopy = HelperError::untrustedCopy(offered.trust);
        break;
    }
  }
  registration->chromiumIds = allowedChromiumIds(bundle);
  if (bundle.isBundle()) registration->bundleRoot = bundle.root();
  for (const Kind kind : {Kind::chromium, Kind::firefox})
    registration->manifests[static_cast<std::size_t>(kind)] =
        makeManifest(registration->hostPath, registration->chromiumIds, kind);
  registration_ = std::move(registration);

  auto places =
      std::make_shared<Places>(Places{platform::BaseFolders(layout, home_, env), {}, {}, {}, {}});
  const platform::BaseFolders& folders = places->folders;
  // Managed preferences of one's own lie under one's login name, which the
  // user database is asked for only where there are managed preferences.
  const std::string account =
      layout == platform::Layout::macos && files_->isDirectory(std::string(kManagedPreferences))
          ? platform::accountName()
          : std::string();
  for (const BrowserRow& row : browserRowsOf(layout))
    places->browsers.push_back(fromRow(row, layout, folders, account));
  // The user's own folders come after the table's browsers.
  FolderRules rules;
  for (const Browser& b : places->browsers)
    for (const std::string& path : b.manifestPaths())
      rules.table.push_back({platform::parentPath(path), b.kind, b.name});
  rules.bundleRoot = registration_->bundleRoot;
  places->foldersFile =
      readFoldersFile(*files_, folders.resolve(foldersFileLocation(layout)), home_, rules);
  for (const DeclaredFolder& folder : places->foldersFile.folders)
    places->browsers.push_back(fromFolder(folder));
  for (const SandboxedInstall& install : sandboxTable())
    if (install.layout == layout)
      places->sandboxes.push_back({&install, folders.resolve(install.sign)});
  places->vault = vaultCandidatesIn(folders, layout);
  places_ = std::move(places);
}

const Connector::Browser& Connector::browser(std::string_view id) const {
  for (const Browser& b : browsers())
    if (b.id == id) return b;
  throw std::out_of_range("no browser " + std::string(id));
}

}  // namespace tessavin

std::size_t std::hash<tessavin::Connector::Browser>::operator()(
    const tessavin::Connector::Browser& b) const noexcept {
  std::size_t h = 0;
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::string>{}(b.id));
  mix(std::hash<std::string>{}(b.name));
  for (const std::string& dir : b.dataDirs) mix(std::hash<std::string>{}(dir));
  mix(static_cast<std::size_t>(b.kind));
  return h;
}
