// The GNU runtime's default terminate handler is
// __gnu_cxx::__verbose_terminate_handler, which demangles the error's type
// name. Defined here, it is ours: the runtime's copy, and the demangler
// with it, is then never linked into the program.
#include <cxxabi.h>

#include "connector/platform/terminate.h"

namespace __gnu_cxx {  // NOLINT(cert-dcl58-cpp,bugprone-reserved-identifier)

void __verbose_terminate_handler() {  // NOLINT(bugprone-reserved-identifier)
  tessavin::platform::terminateQuietly();
}

}  // namespace __gnu_cxx

namespace tessavin::platform {

// The default handler already is terminateQuietly().
void installTerminateHandler() {}

}  // namespace tessavin::platform
