// Whether a file of ours may be trusted to be what we put there: that no
// other user can have replaced it or anything on the way to it.
//
// The rule: the file and every folder from it up to "/" is owned by root or
// by the effective user, and nobody else may write to any of them. Group
// write counts as nobody else's where the group is its owner's own: the
// owner's primary group, listing no other member in any of its entries, and
// no other account's primary group (user private groups, whose members'
// umask is 002). Where the group and account databases cannot be listed
// whole, nobody can tell who is in a group, and group write is others'.
// An access list counts as the mode does: an entry that lets a user other
// than the owner, or a group as above, write is write by others.
// Exceptions for folders above the file: one that is owned by root and has
// the sticky bit may be writable by all, as /tmp is, because there nobody
// but an entry's owner can rename or remove that entry, and the entry below
// it is checked in turn; on macOS, likewise, one that root owns and only the
// admin group may also write (/Applications). Links are followed: the link,
// the folders that hold it and the folders it leads through are checked, so
// the folders checked are the ones the system really goes through.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_TRUST_H
#define TESSAVIN_CONNECTOR_PLATFORM_TRUST_H

#include <string>

namespace tessavin::platform {

class FileSystem;

// What examining a path by the rule found.
struct PathTrust {
  // changeable: by its owner, mode or group; changeableByList: by its access
  // list; groupUnlisted: a group may write it whose members the system
  // does not list.
  enum class Verdict { trusted, changeable, changeableByList, groupUnlisted, unexaminable };
  Verdict verdict = Verdict::unexaminable;
  // Unless trusted: the first file or folder, from the file up, that another
  // user can change, or the one that could not be looked at.
  std::string culprit;
  // trusted: the first folder on the way that others may write and that
  // passed only because it is sticky ("" when there is none). Entries that
  // are there now are safe, but once one is gone anybody may create it anew.
  std::string sharedFolder;

  bool trusted() const { return verdict == Verdict::trusted; }
};

// `path` exists, and it and its folders follow the rule, as `files` shows
// them. An absolute path without ".", ".." or empty components is examined
// as it stands (no link on it, no call beyond one entryInfo() per entry
// and, where it could let others write, its writersOf() and the membersOf()
// of a group that may write); any other is resolved first by realPath().
PathTrust examinePath(const FileSystem& files, const std::string& path);

// The same for `path` below `checked`, a folder that passed examinePath()
// moments ago: only the entries below `checked` are examined, unless a link
// among them leads elsewhere. Entries below `checked` may be missing: a place
// that does not exist yet is safe where only we may create it, so the first
// one that exists is examined as if it were the file. A `path` that does not
// begin with `checked` + "/", or is not in the form above, is examined whole
// by examinePath().
PathTrust examinePathBelow(const FileSystem& files, const std::string& path,
                           const std::string& checked);

}  // namespace tessavin::platform

#endif
