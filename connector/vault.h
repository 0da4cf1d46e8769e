// Whether the vault file can be read.
#ifndef TESSAVIN_CONNECTOR_VAULT_H
#define TESSAVIN_CONNECTOR_VAULT_H

#include <array>
#include <string>

#include "connector/connector.h"
#include "connector/platform/environment.h"
#include "connector/platform/file_system.h"
#include "connector/platform/layout.h"

namespace tessavin {

// The two places the vault may lie in `layout`, below `folders`, in the
// order they are tried.
std::array<std::string, 2> vaultCandidatesIn(const platform::BaseFolders& folders,
                                             platform::Layout layout);
// The same for the user of `env` (HOME, and in the Linux layout
// XDG_DATA_HOME): what a Connector resolves, for a program that needs
// nothing else of one.
std::array<std::string, 2> vaultCandidatesFor(const platform::Environment& env,
                                              platform::Layout layout);

// Opens the first of `candidates` that exists and reads at most 8 bytes of
// it: found with its path; blocked, with the sentence, when a candidate is
// there but cannot be read (later ones are not tried); missing when none
// exists.
Connector::VaultState checkVault(const platform::FileSystem& files,
                                 const std::array<std::string, 2>& candidates);
// The same over the connector's candidates.
Connector::VaultState checkVault(const Connector& connector);

}  // namespace tessavin

#endif
