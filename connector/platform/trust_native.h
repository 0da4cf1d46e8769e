// What the trust rule knows of one system only: a group besides root whose
// members may write a folder we still trust.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_TRUST_NATIVE_H
#define TESSAVIN_CONNECTOR_PLATFORM_TRUST_NATIVE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

namespace tessavin::platform {

// The group that may write root's shared application folders, where the
// system has one (macOS: admin, whose members can act as root anyway, and
// which may write /Applications); std::nullopt elsewhere.
std::optional<gid_t> adminGroup();

// `st` is a folder that root owns and that only `admins`, besides root, may
// write: no write for others.
bool writableByAdminsOnly(const struct stat& st, gid_t admins);

}  // namespace tessavin::platform

#endif
