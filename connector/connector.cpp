#include "connector/connector.h"

#include <unordered_set>

#include "connector/platform/files.h"
#include "connector/platform/home.h"
#include "connector/platform/text.h"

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

const std::array<Connector::Browser, 5> Connector::browsers = {{
    {"chrome", "Google Chrome", "Google/Chrome", Kind::chromium},
    {"edge", "Microsoft Edge", "Microsoft Edge", Kind::chromium},
    {"brave", "Brave", "BraveSoftware/Brave-Browser", Kind::chromium},
    {"chromium", "Chromium", "Chromium", Kind::chromium},
    {"firefox", "Firefox", "Mozilla", Kind::firefox},
}};

std::string Connector::Browser::manifestDir() const { return dataDir + "/NativeMessagingHosts"; }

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
  if (host != env.end() && !host->second.empty())
    hostPath_ = host->second;
  else
    hostPath_ = bundle.hostPath();

  chromiumIds_.assign(builtInChromiumIds.begin(), builtInChromiumIds.end());
  if (auto extras = bundle.stringArray("TSExtraChromiumExtensionIDs"))
    appendDistinct(chromiumIds_, *extras);

  // What this copy writes depends on nothing but the above: made once, it
  // serves every write and every comparison with a manifest on disk.
  for (const Browser& browser : browsers) {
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

namespace {

const platform::BrowserLocations& locationsOf(platform::Layout layout,
                                              const Connector::Browser& browser) {
  const auto& rows = platform::layoutTable(layout).browsers;
  for (const auto& row : rows)
    if (row.id == browser.id) return row;
  throw std::invalid_argument("no browser with the id " + browser.id);
}

}  // namespace

std::vector<std::string> Connector::dataDirPaths(const Browser& browser) const {
  std::vector<std::string> paths;
  for (const platform::Location& dir : locationsOf(layout_, browser).dataDirs)
    if (!dir.path.empty()) paths.push_back(folders_.resolve(dir));
  return paths;
}

std::string Connector::manifestURL(const Browser& browser) const {
  return platform::joinPath(folders_.resolve(locationsOf(layout_, browser).manifestDir),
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

}  // namespace tessavin

std::size_t std::hash<tessavin::Connector::Browser>::operator()(
    const tessavin::Connector::Browser& b) const noexcept {
  std::size_t h = 0;
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::string>{}(b.id));
  mix(std::hash<std::string>{}(b.name));
  mix(std::hash<std::string>{}(b.dataDir));
  mix(static_cast<std::size_t>(b.kind));
  return h;
}
