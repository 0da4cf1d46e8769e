#include "connector/platform/trust_native.h"

namespace tessavin::platform {

// /Applications belongs to root and the admin group (gid 80), which may
// write it.
std::optional<gid_t> adminGroup() { return static_cast<gid_t>(80); }

}  // namespace tessavin::platform
