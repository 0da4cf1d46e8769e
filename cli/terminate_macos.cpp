#include <exception>

#include "cli/terminate.h"

namespace tessavin::cli {

void installTerminateHandler(void (*flush)()) {
  setTerminateFlush(flush);
  std::set_terminate(&terminateQuietly);
}

}  // namespace tessavin::cli
