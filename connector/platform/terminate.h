// What happens to a program (the command line, the host) when an error
// escapes every handler: one short report goes to standard error, and the
// program aborts. Unlike the runtime's own report, it never demangles the
// error's type, so the demangler is not part of the program.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_TERMINATE_H
#define TESSAVIN_CONNECTOR_PLATFORM_TERMINATE_H

namespace tessavin::platform {

[[noreturn]] void terminateQuietly() noexcept;

// Makes terminateQuietly() the process's terminate handler.
void installTerminateHandler();

}  // namespace tessavin::platform

#endif
