#include "connector/vault.h"

#include <cerrno>

#include "connector/helper_error.h"
#include "connector/platform/home.h"

namespace tessavin {

std::array<std::string, 2> vaultCandidatesIn(const platform::BaseFolders& folders,
                                             platform::Layout layout) {
  const auto& places = platform::vaultLocations(layout);
  return {folders.resolve(places[0]), folders.resolve(places[1])};
}

std::array<std::string, 2> vaultCandidatesFor(const platform::Environment& env,
                                              platform::Layout layout) {
  return vaultCandidatesIn(platform::BaseFolders(layout, platform::homeDirectory(env), env),
                           layout);
}

Connector::VaultState checkVault(const platform::FileSystem& files,
                                 const std::array<std::string, 2>& candidates) {
  for (const std::string& candidate : candidates) {
    auto probed = files.probeRead(candidate, 8);
    if (probed) return Connector::VaultState::found(candidate);
    // Only "no such file or directory" means this candidate is absent;
    // anything else, a refusal above all, hides the later candidates.
    if (probed.code() == ENOENT) continue;
    return Connector::VaultState::blocked(HelperError::fileFailure(probed.failure()).what());
  }
  return Connector::VaultState::missing();
}

Connector::VaultState checkVault(const Connector& connector) {
  return checkVault(connector.fileSystem(), connector.vaultCandidates());
}

}  // namespace tessavin
