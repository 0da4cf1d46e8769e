#include "connector/policy.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <new>
#include <nlohmann/json.hpp>
#include <utility>

#include "connector/platform/files.h"
#include "connector/platform/property_list.h"
#include "connector/policy_json.h"

namespace tessavin {

namespace {

constexpr const char* kUserLevelHosts = "NativeMessagingUserLevelHosts";
constexpr const char* kBlocklist = "NativeMessagingBlocklist";
constexpr const char* kAllowlist = "NativeMessagingAllowlist";

// Takes the three policies from the parser's events and keeps nothing else,
// so memory stays near the size of the lists we want whatever the file
// holds. Refuses (returns false, which ends the parse) what makes the
// browser refuse the whole file: nesting deeper than it reads, a number it
// cannot hold. A policy named twice takes its last value, as in the
// browser, also when that value has the wrong type.
class PolicyEvents {
 public:
  using json = nlohmann::json;

  NativeMessagingPolicies found;

  // Adds the old names seen to `found`, once the parse is done.
  void takeLegacyNames() {
    for (std::size_t i = 0; i < std::size(kLegacyPolicyNames); ++i)
      if (legacyNames_[i]) found.legacyNames.push_back(kLegacyPolicyNames[i].old);
  }

  bool null() { return item(); }
  bool boolean(bool value) {
    if (depth_ == 1 && member_ == Member::userLevelHosts) found.userLevelHosts = value;
    return item();
  }
  bool number_integer(json::number_integer_t /*value*/) { return item(); }
  bool number_unsigned(json::number_unsigned_t /*value*/) { return item(); }
  bool number_float(json::number_float_t value, const json::string_t& /*text*/) {
    return std::isfinite(value) && item();
  }
  bool string(json::string_t& value) {
    if (depth_ != 2) return item();
    if (list_) list_->push_back(std::move(value));
    return true;
  }
  bool binary(json::binary_t& /*value*/) { return item(); }
  bool start_object(std::size_t /*elements*/) {
    if (depth_ != 0) item();
    return open();
  }
  bool key(json::string_t& name) {
    if (depth_ != 1) return true;
    for (const LegacyPolicyName& legacy : kLegacyPolicyNames)
      if (name == legacy.old) legacyNames_[&legacy - kLegacyPolicyNames] = true;
    member_ = name == kUserLevelHosts ? Member::userLevelHosts
              : name == kBlocklist    ? Member::blocklist
              : name == kAllowlist    ? Member::allowlist
                                      : Member::other;
    if (member_ == Member::userLevelHosts) found.userLevelHosts.reset();
    if (auto* list = listOf(member_)) list->reset();
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*elements*/) {
    if (depth_ == 0) return false;  // a list at the top sets nothing
    if (depth_ == 1 && listOf(member_) != nullptr) {
      list_.emplace();
    } else {
      item();
    }
    return open();
  }
  bool end_array() {
    if (depth_ == 2 && list_) {
      *listOf(member_) = std::move(list_);
      list_.reset();
    }
    return close();
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) {
    return false;
  }

 private:
  enum class Member { other, userLevelHosts, blocklist, allowlist };

  std::optional<std::vector<std::string>>* listOf(Member member) {
    switch (member) {
      case Member::blocklist:
        return &found.blocklist;
      case Member::allowlist:
        return &found.allowlist;
      case Member::other:
      case Member::userLevelHosts:
        break;
    }
    return nullptr;
  }
  // A value that is no string inside one of our lists spoils the list; a
  // value at the top is not an object of policies.
  bool item() {
    if (depth_ == 2) list_.reset();
    return depth_ != 0;
  }
  bool open() { return ++depth_ <= kPolicyJsonMaxNesting; }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  Member member_ = Member::other;
  // Which of kLegacyPolicyNames the file sets.
  bool legacyNames_[std::size(kLegacyPolicyNames)] = {};
  // The list being read, while its items are all strings.
  std::optional<std::vector<std::string>> list_;
};

bool holds(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

NativeMessagingPolicies policiesFromJson(std::string_view text) {
  try {
    const std::optional<std::string> strict = strictJsonFromPolicyText(text);
    if (!strict) return {};
    PolicyEvents events;
    if (!nlohmann::json::sax_parse(*strict, &events)) return {};
    events.takeLegacyNames();
    return std::move(events.found);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

NativeMessagingPolicies policiesFromPlist(std::string_view bytes) {
  try {
    NativeMessagingPolicies found{platform::plist::boolean(bytes, kUserLevelHosts),
                                  platform::plist::stringArray(bytes, kBlocklist),
                                  platform::plist::stringArray(bytes, kAllowlist),
                                  {}};
    for (const LegacyPolicyName& legacy : kLegacyPolicyNames)
      if (platform::plist::value(bytes, legacy.old)) found.legacyNames.push_back(legacy.old);
    return found;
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

std::vector<std::string> tooLargePolicyFiles(std::span<const PolicySource> sources) {
  std::vector<std::string> files;
  for (const PolicySource& source : sources)
    if (source.tooLarge) files.push_back(source.file);
  return files;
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
    if (bytes)
      sources.push_back({.file = path, .policies = policiesFromJson(bytes.value().bytes)});
    else if (bytes.code() == EFBIG)
      sources.push_back({.file = path, .policies = {}, .tooLarge = true});
  }
  return sources;
}

std::vector<PolicySource> readManagedPreferences(const platform::FileSystem& files,
                                                 std::span<const std::string> paths) {
  std::vector<PolicySource> sources;
  for (const std::string& path : paths) {
    auto bytes = files.readRegularFile(path, platform::plist::kMaxFileSize);
    if (bytes)
      sources.push_back({.file = path, .policies = policiesFromPlist(bytes.value().bytes)});
    else if (bytes.code() == EFBIG)
      sources.push_back({.file = path, .policies = {}, .tooLarge = true});
  }
  return sources;
}

}  // namespace tessavin
