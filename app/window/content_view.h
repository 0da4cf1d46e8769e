// The content of the helper's window: the header, the status box with the
// vault and every installed browser, the last message and error, the
// footnote and the buttons, as the model's description of them
// (window_content.h) says. It keeps no state of its own: after every change
// the model announces it builds its whole content again from the model.
#ifndef TESSAVIN_APP_CONTENT_VIEW_H
#define TESSAVIN_APP_CONTENT_VIEW_H

#include <QIcon>
#include <QWidget>
#include <vector>

#include "app/model/helper_model.h"
#include "app/model/observable.h"
#include "app/model/window_content.h"
#include "app/window/keys.h"

class QLabel;
class QPushButton;

namespace tessavin::app {

class ContentView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 480;
  static constexpr int kMargin = 20;
  static constexpr int kSpacing = 16;
  static constexpr int kIconSide = 48;

  // Shows `model`, which must outlive the view. `icon` is the application's
  // icon for the header.
  ContentView(HelperModel& model, const QIcon& icon, QWidget* parent = nullptr);

  HelperModel& model() const { return model_; }
  // The rule for Return; the system's own unless a test sets another.
  void setReturnKey(ReturnKey rule) { returnKey_ = rule; }

 signals:
  // The content has been built again from the model.
  void rebuilt();

 protected:
  // Return presses the button returnKey_ names: the focused one or the
  // connect button, the window's default, and that only while it is
  // enabled. F5 and Ctrl+R (Cmd+R on Apple) press Check again.
  void keyPressEvent(QKeyEvent* event) override;
  // A new palette (the desktop turned dark or light) rebuilds the content
  // in colours that read on it.
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleRebuild();
  void rebuild();

  // The parts of the content, laid out as `shown` (window_content.h) says.
  QWidget* body(const WindowContent& shown);
  QWidget* header(const WindowContent& shown);
  QWidget* statusBox(const WindowContent& shown);
  QWidget* vaultRow(const WindowContent& shown);
  QWidget* browserRow(const WindowContent::Row& shown);
  QWidget* buttonRow(const WindowContent& shown);
  // A row's indicator: its text, or the check-mark circle and its text.
  QWidget* indicator(const Indicator& shown, const QString& name);
  // A plain-text label of `shown`, in its tone's colour on `under`.
  QLabel* shownLabel(const ShownText& shown, const QString& name, const QPalette& under,
                     bool wraps = false) const;
  // The colour of `tone` on `under`: the window's accent, or the platform's
  // secondary, orange or red adjusted to read there.
  QColor colourOf(Tone tone, const QPalette& under) const;
  // The content's height at `width`.
  int heightAt(int width) const;
  // The height the screen leaves the window inside its frame.
  int roomOnScreen() const;
  // Lets the browser rows and the notes scroll together in a part `excess`
  // shorter than they are (but never shorter than three rows, or all of
  // them when fewer), so that the header, the vault, the lines below the
  // box and the buttons stay on the screen. Answers the content's new
  // height at `width`.
  int fitRowsInto(int width, int excess);
  // Where the focus goes when nothing else claims it: the connect button
  // while it is enabled, otherwise "Check again".
  QWidget* defaultFocus() const;
  // The view's palette with the inside of the status box, as the style
  // draws it, for its window colour.
  QPalette drawnBoxPalette() const;

  HelperModel& model_;
  QIcon icon_;
  Subscription changes_;
  bool rebuildPending_ = false;
  bool screenWatched_ = false;
  QWidget* content_ = nullptr;
  QPushButton* connectButton_ = nullptr;
  QPushButton* checkAgainButton_ = nullptr;
  QPalette boxPalette_;
  ReturnKey returnKey_ = platformReturnKey();
};

}  // namespace tessavin::app

#endif
