#include "connector/platform/trust_native.h"

namespace tessavin::platform {

// Linux has no group that stands for root; a folder a group may write is
// judged by the private-group rule alone.
std::optional<gid_t> adminGroup() { return std::nullopt; }

}  // namespace tessavin::platform
