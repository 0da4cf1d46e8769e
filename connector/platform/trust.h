// Whether a file of ours may be trusted to be what we put there: that no
// other user can have replaced it or anything on the way to it.
//
// The rule: the file and every folder from it up to "/" is owned by root or
// by the effective user, and none of them may be written by the group or by
// others. One exception, for shared folders such as /tmp: a folder above the
// file that is owned by root and has the sticky bit may be writable by all,
// because there nobody but an entry's owner can rename or remove that entry,
// and the entry below it is checked in turn. On macOS, likewise, a folder
// above the file that root owns and only the admin group may also write
// (/Applications). Links are resolved first, so the folders checked are the
// ones the system really goes through.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_TRUST_H
#define TESSAVIN_CONNECTOR_PLATFORM_TRUST_H

#include <string>

namespace tessavin::platform {

// True when `path` exists and it and its folders follow the rule above;
// false when it is missing, cannot be examined, or breaks the rule.
bool isTrustedPath(const std::string& path);

// The same test for `path` inside `root`, a folder that has passed it
// already: only the folders below `root` are examined, unless a link on the
// way leads elsewhere. `path` must begin with `root` + "/".
bool isTrustedPathBelow(const std::string& path, const std::string& root);

}  // namespace tessavin::platform

#endif
