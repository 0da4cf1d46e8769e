// Removing the manifests of every copy of the helper.
#ifndef TESSAVIN_CONNECTOR_DISCONNECT_H
#define TESSAVIN_CONNECTOR_DISCONNECT_H

#include <vector>

#include "connector/connector.h"
#include "connector/helper_error.h"

namespace tessavin {

// Removes every manifest that names this copy's host or any copy of the
// helper (manifest_file.h: belongsToHelper), and only the very file it read
// and judged. Leaves everything else. Tries every browser; answers the
// manifests of the helper that stayed, and those that could not be read
// (which may be ours), in the order of connector.browsers(), each with its
// path and the system's reason (empty when every one is gone). When a
// manifest folder that exists belongs to another user (connect.h:
// ownershipRefusal) it removes nothing and answers that one problem.
std::vector<HelperError> disconnectAll(const Connector& connector);

}  // namespace tessavin

#endif
