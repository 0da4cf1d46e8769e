// Browser policies that make a Chromium-family browser ignore our manifest:
// an administrator's files, read as outside input. A file that cannot be
// read, or does not parse, sets nothing, as the browser then ignores it too;
// one too large for us to read sets nothing here either, but is listed, as
// the browser, which has no bound, may take policies from it.
#ifndef TESSAVIN_CONNECTOR_POLICY_H
#define TESSAVIN_CONNECTOR_POLICY_H

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "connector/platform/file_system.h"
#include "connector/policy_json.h"

namespace tessavin {

// Far above any real policy file (a few KiB, lists of URLs included); a
// larger one is not read, as reading it would hold several times its size
// in memory, but it is reported (PolicySource::tooLarge).
inline constexpr std::size_t kPolicyFileSizeLimit = 16u << 20;

// The three native-messaging policies one file sets, each only when its
// value has the type the browser expects (a boolean, arrays of strings).
struct NativeMessagingPolicies {
  std::optional<bool> userLevelHosts;                 // NativeMessagingUserLevelHosts
  std::optional<std::vector<std::string>> blocklist;  // NativeMessagingBlocklist
  std::optional<std::vector<std::string>> allowlist;  // NativeMessagingAllowlist
  // The old names the file sets, which current browsers ignore
  // (NativeMessagingBlacklist, NativeMessagingWhitelist), in that order.
  std::vector<std::string_view> legacyNames;

  bool operator==(const NativeMessagingPolicies&) const = default;
};

// An old name of a native-messaging policy, and the name it has now.
struct LegacyPolicyName {
  std::string_view old;
  std::string_view now;
};
inline constexpr LegacyPolicyName kLegacyPolicyNames[] = {
    {"NativeMessagingBlacklist", "NativeMessagingBlocklist"},
    {"NativeMessagingWhitelist", "NativeMessagingAllowlist"},
};

// The policies of a JSON policy file's text: a top-level object whose keys
// are policy names, read as the browser reads it (policy_json.h: comments,
// trailing commas, `\xNN` escapes, line breaks in strings; arrays and
// objects at most kPolicyJsonMaxNesting deep; no number too large for a
// double). Text the browser refuses, or that is not such an object, sets
// nothing. Linear in the text, and what it holds meanwhile is a few times
// the text's size at most.
NativeMessagingPolicies policiesFromJson(std::string_view text);
// The same of a managed preferences property list (XML or binary).
NativeMessagingPolicies policiesFromPlist(std::string_view bytes);

// One file's policies.
struct PolicySource {
  std::string file;
  NativeMessagingPolicies policies;
  // The file is larger than our bound and was not read: it sets nothing
  // here, yet the browser reads it, so whatever policyBlock() answers, the
  // browser may ignore our manifest because of it.
  bool tooLarge = false;
};

// Why a browser ignores every manifest in the user's folders, or ours.
struct PolicyBlock {
  enum class Reason {
    userLevelHostsOff,  // NativeMessagingUserLevelHosts is false
    blocksAll,          // NativeMessagingBlocklist holds "*"
    blocksHost,         // NativeMessagingBlocklist names our host
  };
  Reason reason;
  std::string file;  // the file that sets the deciding policy

  bool operator==(const PolicyBlock&) const = default;
};

// Whether `sources`, in the order the browser gives them precedence (the
// first that sets a policy decides it), keep the browser from starting the
// host `hostName` from a user's manifest: user-level hosts are off, or the
// blocklist holds "*" or the host while the allowlist does not name it.
// Host names are compared byte for byte, as the browser compares them.
std::optional<PolicyBlock> policyBlock(std::span<const PolicySource> sources,
                                       std::string_view hostName);

// The files of `sources` that were too large to read, in the order given:
// each is a file the browser may take a blocking policy from that we could
// not look into.
std::vector<std::string> tooLargePolicyFiles(std::span<const PolicySource> sources);

// Every regular file in the managed policy folder `folder` (the browser reads
// them all, whatever their names), in the order of their precedence: the
// last name in byte order first. Files that cannot be read are left out
// (FIFOs, sockets and devices among them, never waited on); one larger than
// kPolicyFileSizeLimit is a source that sets nothing and is `tooLarge`; one
// the browser would not take as a JSON object sets nothing; a missing folder
// gives none.
std::vector<PolicySource> readPolicyFolder(const platform::FileSystem& files,
                                           const std::string& folder);

// The managed preferences in the property lists at `paths`, in the order
// given; files that cannot be read are left out, one larger than the
// property list reader's bound is `tooLarge`, and one that is not a
// property list sets nothing.
std::vector<PolicySource> readManagedPreferences(const platform::FileSystem& files,
                                                 std::span<const std::string> paths);

}  // namespace tessavin

#endif
