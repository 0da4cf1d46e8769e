#include "connector/policy.h"

#include <algorithm>
#include <new>

#include "connector/json_limited.h"
#include "connector/platform/files.h"
#include "connector/platform/property_list.h"

namespace tessavin {

namespace {

constexpr const char* kUserLevelHosts = "NativeMessagingUserLevelHosts";
constexpr const char* kBlocklist = "NativeMessagingBlocklist";
constexpr const char* kAllowlist = "NativeMessagingAllowlist";

std::optional<std::vector<std::string>> jsonStrings(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

bool holds(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

NativeMessagingPolicies policiesFromJson(std::string_view text) {
  NativeMessagingPolicies found;
  try {
    const nlohmann::json parsed = parseJsonLimited(text);
    if (parsed.is_discarded() || !parsed.is_object()) return found;
    if (auto it = parsed.find(kUserLevelHosts); it != parsed.end() && it->is_boolean())
      found.userLevelHosts = it->get<bool>();
    found.blocklist = jsonStrings(parsed, kBlocklist);
    found.allowlist = jsonStrings(parsed, kAllowlist);
  } catch (const std::bad_alloc&) {
    return {};
  }
  return found;
}

NativeMessagingPolicies policiesFromPlist(std::string_view bytes) {
  try {
    return {platform::plist::boolean(bytes, kUserLevelHosts),
            platform::plist::stringArray(bytes, kBlocklist),
            platform::plist::stringArray(bytes, kAllowlist)};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::optional<PolicyBlock> policyBlock(std::span<const PolicySource> sources,
                                       std::string_view hostName) {
  const PolicySource* userLevel = nullptr;
  const PolicySource* blocklist = nullptr;
  const PolicySource* allowlist = nullptr;
  for (const PolicySource& source : sources) {
    if (userLevel == nullptr && source.policies.userLevelHosts) userLevel = &source;
    if (blocklist == nullptr && source.policies.blocklist) blocklist = &source;
    if (allowlist == nullptr && source.policies.allowlist) allowlist = &source;
  }
  if (userLevel != nullptr && !*userLevel->policies.userLevelHosts)
    return PolicyBlock{PolicyBlock::Reason::userLevelHostsOff, userLevel->file};
  if (blocklist == nullptr) return std::nullopt;
  if (allowlist != nullptr && holds(*allowlist->policies.allowlist, hostName)) return std::nullopt;
  // A wildcard is the usual way to block every host; say so before the name.
  if (holds(*blocklist->policies.blocklist, "*"))
    return PolicyBlock{PolicyBlock::Reason::blocksAll, blocklist->file};
  if (holds(*blocklist->policies.blocklist, hostName))
    return PolicyBlock{PolicyBlock::Reason::blocksHost, blocklist->file};
  return std::nullopt;
}

std::vector<PolicySource> readPolicyFolder(const platform::FileSystem& files,
                                           const std::string& folder) {
  auto names = files.listFolder(folder);
  if (!names) return {};
  // The browser lets the last file in byte order win.
  std::sort(names.value().begin(), names.value().end(), std::greater<>());
  std::vector<PolicySource> sources;
  for (const std::string& name : names.value()) {
    const std::string path = platform::joinPath(folder, name);
    auto bytes = files.readRegularFile(path, kPolicyFileSizeLimit);
    if (!bytes) continue;
    sources.push_back({path, policiesFromJson(bytes.value().bytes)});
  }
  return sources;
}

std::vector<PolicySource> readManagedPreferences(const platform::FileSystem& files,
                                                 std::span<const std::string> paths) {
  std::vector<PolicySource> sources;
  for (const std::string& path : paths) {
    auto bytes = files.readRegularFile(path, platform::plist::kMaxFileSize);
    if (!bytes) continue;
    sources.push_back({path, policiesFromPlist(bytes.value().bytes)});
  }
  return sources;
}

}  // namespace tessavin
