#include "connector/platform/translocation.h"

namespace tessavin::platform {

// Linux starts a program from where it lies.
bool isTranslocated(const std::string&) { return false; }

}  // namespace tessavin::platform
