#include <exception>

#include "connector/platform/terminate.h"

namespace tessavin::platform {

void installTerminateHandler() { std::set_terminate(&terminateQuietly); }

}  // namespace tessavin::platform
