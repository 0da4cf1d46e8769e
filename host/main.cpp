// pellorn-native-host: started by a browser with the caller in its arguments;
// speaks native messaging on standard input and output.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "connector/platform/bundle.h"
#include "connector/platform/environment.h"
#include "connector/platform/io.h"
#include "connector/platform/terminate.h"
#include "host/native_host.h"
#include "host/platform.h"

int main(int argc, char** argv) {
  // An error that escapes every handler is reported without demangling its
  // type, so the runtime's demangler is not part of the host.
  tessavin::platform::installTerminateHandler();
  // A browser that goes away closes the pipe; the failed write ends the host.
  std::signal(SIGPIPE, SIG_IGN);

  // Standard output is the protocol channel and nothing else may reach it:
  // keep a private copy for the replies and point descriptor 1 at /dev/null.
  int protocol = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (protocol < 0) return 1;
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) return 1;
  ::close(null);
  // A browser may hand over non-blocking pipes: wait for input and for room
  // rather than take EAGAIN for the end of input or a failed write.
  tessavin::platform::clearNonBlocking(STDIN_FILENO);
  tessavin::platform::clearNonBlocking(protocol);
  // Room for a whole vaultChunk message: each goes in with one copy, and the
  // host goes on with the next while the browser reads.
  tessavin::host::makeRoomInPipe(protocol, tessavin::host::largestChunkMessage());

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const tessavin::host::Setup setup = tessavin::host::setupFor(
      tessavin::platform::processEnvironment(tessavin::Connector::environmentVariables),
      tessavin::host::bundleOfHost(tessavin::platform::executablePath()));
  tessavin::host::FdSource in(STDIN_FILENO);
  tessavin::host::FdSink out(protocol);
  return tessavin::host::run(setup, args, in, out);
}
