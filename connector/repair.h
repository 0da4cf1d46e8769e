// Taking over the manifests that name the host inside another copy of the
// helper.
#ifndef TESSAVIN_CONNECTOR_REPAIR_H
#define TESSAVIN_CONNECTOR_REPAIR_H

#include "connector/connector.h"

namespace tessavin {

// Points every installed browser's manifest that names the bundle's host
// inside another copy of the helper (a path that holds the application's
// name and ends at the bundle's host) at this copy, only over the very file
// it judged. A no-op when connectAll() would refuse this copy's host; a
// manifest in a folder that may not be written now (connect.h:
// writeRefusal), or one that cannot be written, stays as it was. Never
// reports.
void repairMoved(const Connector& connector);

}  // namespace tessavin

#endif
