#include "app/window/helper_app.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QPixmap>
#include <functional>

#include "app/window/activation.h"
#include "app/window/content_view.h"
#include "app/window/translation.h"

namespace tessavin::app {

HelperApp::HelperApp(platform::Bundle bundle, ModelFactory makeModel)
    : bundle_(std::move(bundle)), makeModel_(std::move(makeModel)) {
  if (!makeModel_) makeModel_ = [] { return std::make_unique<HelperModel>(); };
}

HelperApp::~HelperApp() {
  // The windows observe the model: they go first.
  for (const QPointer<ContentView>& window : windows_) delete window.data();
}

QString HelperApp::translationsFolder(const platform::Bundle& bundle) {
  return QString::fromStdString(bundle.resourcePath("translations"));
}

QString HelperApp::iconsFolder(const platform::Bundle& bundle) {
  return QString::fromStdString(bundle.resourcePath("icons"));
}

// The largest icon file taken. Bigger ones only serve a file manager's icon
// views; the header and the window system never ask for more than this.
constexpr int kLargestIcon = 128;

QIcon HelperApp::loadIcon(const platform::Bundle& bundle) {
  QIcon icon;
  const QDir folder(iconsFolder(bundle));
  for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
    // Files are named "...-<side>.png".
    bool ok = false;
    const QString stem = name.chopped(4);
    const int side = stem.mid(stem.lastIndexOf(u'-') + 1).toInt(&ok);
    if (!ok || side <= 0 || side > kLargestIcon) continue;
    // Read as PNG outright: left to guess the format, the reader would first
    // load every image-format plugin there is to ask each about the file.
    QImageReader reader(folder.filePath(name), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

void HelperApp::install(const QLocale& locale) {
  QApplication::setQuitOnLastWindowClosed(
      delegate_.applicationShouldTerminateAfterLastWindowClosed());

  if (translatorInstalled_) {
    QCoreApplication::removeTranslator(&translator_);
    translatorInstalled_ = false;
  }
  if (translator_.load(locale, QStringLiteral("tessavin"), QStringLiteral("_"),
                       translationsFolder(bundle_)))
    translatorInstalled_ = QCoreApplication::installTranslator(&translator_);

  icon_ = loadIcon(bundle_);
  if (!icon_.isNull()) QApplication::setWindowIcon(icon_);
  QApplication::setApplicationName(QStringLiteral("Tessavin Browser Helper"));
  // Wayland shells tie a window to its launcher and icon by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(TESSAVIN_DESKTOP_ID));
  // Window titles get the display name added unless they are the same.
  QApplication::setApplicationDisplayName(tr("Tessavin Browser Helper"));
}

HelperModel& HelperApp::model() {
  if (!model_) {
    model_ = makeModel_();
    // The model's sentences in the language of the window's own texts.
    model_->setTranslation(&inWindowLanguage);
  }
  return *model_;
}

ContentView* HelperApp::openWindow() {
  auto* window = new ContentView(model(), icon_);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(tr("Tessavin Browser Helper"));
  if (!icon_.isNull()) window->setWindowIcon(icon_);

  // The width is fixed, so there is nothing to maximise or zoom to.
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint);

  // The window's keys, each acting on the window that has the focus: the
  // platform's own, and Ctrl (Cmd on macOS) with the letter everywhere, as
  // a platform without a desktop's key scheme offers none for some.
  struct Key {
    const char* name;
    const char* title;
    QKeySequence::StandardKey key;
    Qt::Key letter;
    std::function<void()> action;
  };
  const Key keys[] = {
      {"newWindowAction", QT_TR_NOOP("New Window"), QKeySequence::New, Qt::Key_N,
       [this] { openWindow()->show(); }},
      {"closeWindowAction", QT_TR_NOOP("Close Window"), QKeySequence::Close, Qt::Key_W,
       [window] { window->close(); }},
      {"quitAction", QT_TR_NOOP("Quit"), QKeySequence::Quit, Qt::Key_Q,
       [] {
         QApplication::closeAllWindows();
         QCoreApplication::quit();
       }},
  };
  for (const Key& key : keys) {
    auto* action = new QAction(tr(key.title), window);
    action->setObjectName(QString::fromUtf8(key.name));
    QList<QKeySequence> shortcuts = QKeySequence::keyBindings(key.key);
    if (const QKeySequence withCtrl(Qt::CTRL | key.letter); !shortcuts.contains(withCtrl))
      shortcuts.append(withCtrl);
    action->setShortcuts(shortcuts);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, key.action);
    window->addAction(action);
  }

  windows_.removeAll(nullptr);
  windows_.append(window);
  return window;
}

bool HelperApp::bringForward(const Activation& activation) {
  const QList<ContentView*> open = windows();
  if (open.isEmpty()) return false;
  ContentView* window = open.back();
  for (ContentView* candidate : open)
    if (candidate->isActiveWindow()) window = candidate;
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  useActivation(*window, activation);
  window->raise();
  window->activateWindow();
  return true;
}

QList<ContentView*> HelperApp::windows() const {
  QList<ContentView*> open;
  for (const QPointer<ContentView>& window : windows_)
    if (window) open.append(window.data());
  return open;
}

int HelperApp::run() {
  install(QLocale());
  openWindow()->show();
  return QApplication::exec();
}

}  // namespace tessavin::app
