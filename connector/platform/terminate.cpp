#include "connector/platform/terminate.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace tessavin::platform {

namespace {

void report(const char* text) {
  if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
}

}  // namespace

void terminateQuietly() noexcept {
  static bool terminating = false;
  if (!terminating) {
    terminating = true;
    report("terminate called");
    if (std::exception_ptr error = std::current_exception()) {
      report(" after an uncaught error");
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        report(": ");
        report(e.what());
      } catch (...) {  // NOLINT(bugprone-empty-catch): nothing more to say
      }
    }
    report("\n");
  }
  std::abort();
}

}  // namespace tessavin::platform
