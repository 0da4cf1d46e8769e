// What the trust rule knows of one system only: a group besides root whose
// members may write a folder we still trust, and the access lists that may
// let others write beyond what the mode shows.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_TRUST_NATIVE_H
#define TESSAVIN_CONNECTOR_PLATFORM_TRUST_NATIVE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tessavin::platform {

// The group that may write root's shared application folders, where the
// system has one (macOS: admin, whose members can act as root anyway, and
// which may write /Applications); std::nullopt elsewhere.
std::optional<gid_t> adminGroup();

// `st` is a folder that root owns and that only `admins`, besides root, may
// write: no write for others.
bool writableByAdminsOnly(const struct stat& st, gid_t admins);

// Who, besides the owner and others, may change the entry at `path` (not a
// link), whose lstat() is `st`.
struct Writers {
  bool known = true;         // false: its access list could not be read
  bool ownGroup = false;     // the entry's own group
  std::vector<uid_t> users;  // named by its access list (the owner and root too, if named)
  std::vector<gid_t> groups;
};
Writers writersOf(const std::string& path, const struct stat& st);

}  // namespace tessavin::platform

#endif
