// The bare window the helper's window is measured against: the same toolkit,
// one empty window with the same title, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Tessavin Browser Helper"));
  window.show();
  return QApplication::exec();
}
