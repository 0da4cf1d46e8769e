// What the trust rule knows of one system only: a group besides root whose
// members may write a folder we still trust, and the access lists that may
// let others write beyond what the mode shows.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_TRUST_NATIVE_H
#define TESSAVIN_CONNECTOR_PLATFORM_TRUST_NATIVE_H

#include <sys/types.h>

#include <optional>
#include <string>

#include "connector/platform/file_system.h"

namespace tessavin::platform {

// The group that may write root's shared application folders, where the
// system has one (macOS: admin, whose members can act as root anyway, and
// which may write /Applications); std::nullopt elsewhere.
std::optional<gid_t> adminGroup();

// `entry` is a folder that root owns and that only `admins`, besides root,
// may write: no write for others.
bool writableByAdminsOnly(const EntryInfo& entry, gid_t admins);

// The system's half of FileSystem::writersOf() for the real file system:
// reads the access list of the entry at `path` (not a link), whose
// entryInfo() is `info`.
Writers writersOf(const std::string& path, const EntryInfo& info);

}  // namespace tessavin::platform

#endif
