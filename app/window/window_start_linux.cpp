#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QtGlobal>
#include <string>
#include <vector>

#include "app/window/display.h"
#include "app/window/window_start.h"
#include "connector/platform/environment.h"

namespace tessavin::app {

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
    say(noDisplayLine("the window system refused the connection"));
    ::_exit(1);
  }
  held.push_back({type, context.category, text});
}

}  // namespace

bool prepareDisplay() {
  const DisplayChoice display = chooseDisplay(platform::processEnvironment());
  if (!display.problem.empty()) {
    say(noDisplayLine(display.problem));
    return false;
  }
  if (!display.platform.empty()) ::setenv("QT_QPA_PLATFORM", display.platform.c_str(), 1);
  previousHandler = qInstallMessageHandler(holdWhileConnecting);
  return true;
}

void displayConnected() {
  qInstallMessageHandler(previousHandler);
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category);
    qt_message_output(message.type, context, message.text);
  }
  held.clear();
}

}  // namespace tessavin::app
