// The bare window with one line of text in it: what a window costs once the
// toolkit has to find, load and shape a font. Shown for information next to
// the bare window, which draws no text at all.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QLabel window(QStringLiteral("Tessavin Browser Helper"));
  window.setWindowTitle(QStringLiteral("Tessavin Browser Helper"));
  window.show();
  return QApplication::exec();
}
