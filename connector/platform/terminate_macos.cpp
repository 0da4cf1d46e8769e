#include <exception>

#include "cli/terminate.h"

namespace tessavin::cli {

void installTerminateHandler() { std::set_terminate(&terminateQuietly); }

}  // namespace tessavin::cli
