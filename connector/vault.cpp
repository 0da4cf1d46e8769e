#include <cerrno>

#include "connector/connector.h"
#include "connector/platform/files.h"

namespace tessavin {

std::array<std::string, 2> Connector::vaultCandidates() const {
  const auto& places = platform::vaultLocations(layout_);
  return {folders_.resolve(places[0]), folders_.resolve(places[1])};
}

Connector::VaultState Connector::checkVault() const {
  for (const std::string& candidate : vaultCandidates()) {
    auto probed = files_->probeRead(candidate, 8);
    if (probed) return VaultState::found(candidate);
    // Only "no such file or directory" means this candidate is absent;
    // anything else, a refusal above all, hides the later candidates.
    if (probed.code() == ENOENT) continue;
    return VaultState::blocked(probed.failure().sentence());
  }
  return VaultState::missing();
}

}  // namespace tessavin
