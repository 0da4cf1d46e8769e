// Whether a copy of the program runs from a place the system made up for it:
// macOS may start a freshly downloaded application from a random read-only
// folder that disappears once it quits. A host path there would lead the
// browsers nowhere after that.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_TRANSLOCATION_H
#define TESSAVIN_CONNECTOR_PLATFORM_TRANSLOCATION_H

#include <string>

namespace tessavin::platform {

// True when the file at `path` lies in such a folder; false when it does
// not, when the system cannot tell, and always on systems without them.
bool isTranslocated(const std::string& path);

}  // namespace tessavin::platform

#endif
