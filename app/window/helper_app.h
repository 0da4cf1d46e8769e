// The window app's shell: one group of windows, each showing a ContentView
// over the one HelperModel, which is made when the first window's content is
// built and kept until the application ends. Closing the last window ends
// the application.
#ifndef TESSAVIN_APP_HELPER_APP_H
#define TESSAVIN_APP_HELPER_APP_H

#include <QIcon>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTranslator>
#include <functional>
#include <memory>

#include "app/model/helper_model.h"
#include "app/window/single_instance.h"
#include "connector/platform/bundle.h"

namespace tessavin::app {

class ContentView;

// The application's answers to the questions the system asks about its life.
class AppDelegate {
 public:
  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
};

class HelperApp : public QObject {
  Q_OBJECT

 public:
  using ModelFactory = std::function<std::unique_ptr<HelperModel>()>;

  // Takes its icon and translations from `bundle`. The model is made by
  // `makeModel` (by default over the process environment and the main
  // bundle) when the first window is built, not before.
  explicit HelperApp(platform::Bundle bundle, ModelFactory makeModel = {});
  ~HelperApp() override;

  // Prepares the running QApplication: the delegate's answer about the last
  // window, the translation for `locale` (if the bundle has one), the
  // window icon and the application's name.
  void install(const QLocale& locale);
  // Opens one more window of the group, over the shared model.
  ContentView* openWindow();
  // Shows the window the user last worked in (the newest when none is
  // active) in front, un-minimised and active, as when another start of the
  // app asks for it, with that start's `activation`. False, doing nothing,
  // when no window is open.
  bool bringForward(const Activation& activation = {});
  // install() for the user's locale, the first window, then the event loop
  // until the application ends. Returns the exit status.
  int run();

  // The shared model, made on first use. Its messages and errors come in
  // the language of the installed translation.
  HelperModel& model();
  bool hasModel() const { return model_ != nullptr; }
  const QIcon& icon() const { return icon_; }
  // The windows still open, oldest first.
  QList<ContentView*> windows() const;

  // "<bundle>/Contents/Resources/translations" and ".../icons".
  static QString translationsFolder(const platform::Bundle& bundle);
  static QString iconsFolder(const platform::Bundle& bundle);
  // The icon from the bundle's icons folder, in the sizes a window shows;
  // null without any.
  static QIcon loadIcon(const platform::Bundle& bundle);

 private:
  AppDelegate delegate_;
  platform::Bundle bundle_;
  ModelFactory makeModel_;
  std::unique_ptr<HelperModel> model_;
  QIcon icon_;
  QTranslator translator_;
  bool translatorInstalled_ = false;
  QList<QPointer<ContentView>> windows_;
};

}  // namespace tessavin::app

#endif
