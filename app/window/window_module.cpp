// The window app as a module that the program loads only when it starts
// without a command word, so that command-line mode never loads the toolkit.
#include <unistd.h>

#include <QApplication>
#include <QtGlobal>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/window/display.h"
#include "app/window/helper_app.h"
#include "app/window/single_instance.h"
#include "app/window/window_entry.h"
#include "connector/platform/bundle.h"
#include "connector/platform/environment.h"

namespace {

void say(const std::string& line) {
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

// While the toolkit connects to the display, its messages are held back: if
// the connection fails it ends the process with a fatal message and a
// screenful of warnings before it, and we say one line instead. If it
// succeeds, the held messages go out as they would have.
struct HeldMessage {
  QtMsgType type;
  const char* category;  // the toolkit's categories are static texts
  QString text;
};
std::vector<HeldMessage> held;
QtMessageHandler previousHandler = nullptr;

void holdWhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    say(tessavin::app::noDisplayLine("the window system refused the connection"));
    ::_exit(1);
  }
  held.push_back({type, context.category, text});
}

void releaseHeldMessages() {
  qInstallMessageHandler(previousHandler);
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category);
    qt_message_output(message.type, context, message.text);
  }
  held.clear();
}

}  // namespace

int TESSAVIN_WINDOW_ENTRY_POINT(int argc, char** argv) {
#if !defined(__APPLE__)
  const tessavin::app::DisplayChoice display =
      tessavin::app::chooseDisplay(tessavin::platform::processEnvironment());
  if (!display.problem.empty()) {
    say(tessavin::app::noDisplayLine(display.problem));
    return 1;
  }
  if (!display.platform.empty()) ::setenv("QT_QPA_PLATFORM", display.platform.c_str(), 1);
  previousHandler = qInstallMessageHandler(holdWhileConnecting);
#endif

  // One window app per user and display: a later start brings the running
  // window forward and ends, before it connects to the display at all.
  tessavin::app::InstanceClaim claim = tessavin::app::claimInstance(
      tessavin::app::instanceSocketPath(tessavin::platform::processEnvironment()));
  if (claim.outcome == tessavin::app::InstanceClaim::Outcome::handedOver) return 0;

  QApplication application(argc, argv);
#if !defined(__APPLE__)
  releaseHeldMessages();
#endif
  tessavin::app::HelperApp app(tessavin::platform::Bundle::main());
  const tessavin::app::InstanceServer server(std::move(claim),
                                             [&app] { return app.bringForward(); });
  return app.run();
}
