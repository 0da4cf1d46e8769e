#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/window_launcher.h"
#include "connector/connector.h"
#include "connector/platform/remembering_file_system.h"
#include "connector/platform/terminate.h"

int main(int argc, char** argv) {
  using namespace tessavin;
  platform::installTerminateHandler();
  // Past the file-size limit (ulimit -f) a write fails with EFBIG and is
  // reported like any other failure, instead of ending the process there
  // and then, in the window as on the command line.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader that goes away makes a write fail, rather than ending the
  // process before it can say so: the command line's reader, or, for a
  // window start, a running window that closes as the start hands over.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (cli::chooseMode(args) == cli::Mode::window) return cli::launchWindowApp(argc, argv);

  // --status only looks, and is over in moments: what it learns of a name
  // (what it is, where a link leads, who may write it) it learns once,
  // however many of the run's paths go through it. The commands that change
  // files ask the disk each time.
  std::shared_ptr<const platform::FileSystem> files = platform::posixFileSystem();
  if (args.front() == "--status")
    files = std::make_shared<const platform::RememberingFileSystem>(*files);
  const Connector connector(platform::processEnvironment(Connector::environmentVariables),
                            platform::Bundle::main(files), platform::buildLayout, files);
  bool lost = false;
  const int status = cli::runCommand(args.front(), connector, [&lost](const std::string& text) {
    if (!cli::writeLine(text)) lost = true;
  });
  // Output that never arrived cannot count as a command that succeeded.
  std::exit(lost ? 1 : status);
}
