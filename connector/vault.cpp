#include "connector/connector.h"

#include <cerrno>

#include "connector/platform/files.h"

namespace tessavin {

std::array<std::string, 2> Connector::vaultCandidates() const {
  const auto& places = platform::layoutTable(layout_).vaultCandidates;
  return {folders_.resolve(places[0]), folders_.resolve(places[1])};
}

Connector::VaultState Connector::checkVault() const {
  for (const std::string& candidate : vaultCandidates()) {
    std::string reason;
    int code = platform::probeRead(candidate, 8, &reason);
    if (code == 0) return VaultState::found(candidate);
    // Only "no such file or directory" means this candidate is absent;
    // anything else, a refusal above all, hides the later candidates.
    if (code == ENOENT) continue;
    return VaultState::blocked(reason);
  }
  return VaultState::missing();
}

}  // namespace tessavin
