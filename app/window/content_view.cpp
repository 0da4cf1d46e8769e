#include "app/window/content_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include "app/window/controls.h"
#include "app/window/symbols.h"
#include "app/window/theme.h"
#include "connector/platform/text.h"

namespace tessavin::app {

namespace {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A path as the command line shows it: on one line, no control character.
QString shownPath(std::string_view path) { return fromUtf8(platform::text::escaped(path)); }

void wrapping(QLabel* label) {
  label->setWordWrap(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  label->setSizePolicy(policy);
}

// Plain text only: messages and errors come from data and must never be read
// as markup.
QLabel* textLabel(const QString& text, const QString& name, bool wraps = false) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setAccessibleName(text);
  label->setTextFormat(Qt::PlainText);
  if (wraps) wrapping(label);
  return label;
}

// A message or error line: it holds paths and addresses that the user may
// want to copy, so its text can be selected; it stays plain text.
QLabel* feedbackLine(const QString& text, const QString& name, const QColor& color) {
  auto* label = new SelectableLabel(text);
  label->setObjectName(name);
  label->setAccessibleName(text);
  wrapping(label);
  setTextColor(label, color);
  return label;
}

QLabel* coloredLabel(const QString& text, const QString& name, const QColor& color,
                     bool wraps = false) {
  QLabel* label = textLabel(text, name, wraps);
  setTextColor(label, color);
  return label;
}

// The check-mark circle followed by `text`, both in `sea`.
QWidget* checkmarkLabel(const QString& text, const QString& name) {
  auto* indicator = new QWidget;
  indicator->setObjectName(name);
  indicator->setAccessibleName(text);
  auto* row = new QHBoxLayout(indicator);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  auto* symbol = new CheckmarkCircle(sea());
  symbol->setObjectName(name + QStringLiteral("Symbol"));
  row->addWidget(symbol, 0, Qt::AlignVCenter);
  row->addWidget(coloredLabel(text, name + QStringLiteral("Text"), sea()), 0, Qt::AlignVCenter);
  indicator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return indicator;
}

// Assistive technologies see the view as a window and the header's icon as
// an image; left to itself the toolkit calls both a plain client area.
QAccessibleInterface* accessibleFor(const QString&, QObject* object) {
  if (auto* view = qobject_cast<ContentView*>(object))
    return new QAccessibleWidget(view, QAccessible::Window);
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (dynamic_cast<IconImage*>(widget) != nullptr)
    return new QAccessibleWidget(widget, QAccessible::Graphic);
  return nullptr;
}

// Texts that speak of the Mac are worded for the system the folders are for.
bool onMac(const HelperModel& model) {
  return model.connector().layout() == platform::Layout::macos;
}

QHBoxLayout* plainRow(QWidget* owner) {
  auto* row = new QHBoxLayout(owner);
  row->setContentsMargins(0, 0, 0, 0);
  return row;
}

}  // namespace

ContentView::ContentView(HelperModel& model, const QIcon& icon, QWidget* parent)
    : QWidget(parent), model_(model), icon_(icon) {
  setObjectName(QStringLiteral("contentView"));
  static const bool accessibleRolesInstalled = (QAccessible::installFactory(accessibleFor), true);
  (void)accessibleRolesInstalled;
  setPalette(tinted(palette()));
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->setSpacing(0);
  changes_ = model_.objectWillChange.subscribe([this] { scheduleRebuild(); });

  // The browsers' own key for loading again, here for looking again.
  auto* checkAgain = new QAction(this);
  checkAgain->setObjectName(QStringLiteral("checkAgainAction"));
  checkAgain->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
  checkAgain->setShortcutContext(Qt::WindowShortcut);
  connect(checkAgain, &QAction::triggered, this, [this] {
    if (checkAgainButton_ != nullptr) checkAgainButton_->click();
  });
  addAction(checkAgain);

  rebuild();
  // A new window starts on its default button, whatever lines it shows
  // above it.
  if (QWidget* first = defaultFocus()) first->setFocus(Qt::OtherFocusReason);
}

void ContentView::scheduleRebuild() {
  // The model announces a change before it stores the value, and one action
  // may announce several: build once, when control is back in the event loop
  // and the action has finished.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        rebuildPending_ = false;
        rebuild();
      },
      Qt::QueuedConnection);
}

void ContentView::rebuild() {
  QString focused;
  if (content_ != nullptr) {
    if (QWidget* current = focusWidget(); current != nullptr && content_->isAncestorOf(current))
      focused = current->objectName();
  }

  boxPalette_ = drawnBoxPalette();
  QWidget* fresh = body();
  if (content_ != nullptr) {
    layout()->removeWidget(content_);
    delete content_;
  }
  content_ = fresh;
  layout()->addWidget(content_);

  // The fixed width, unless something that cannot wrap (a long word, the
  // buttons side by side) needs more; as tall as the content needs at that
  // width, but no taller than the screen.
  const int width = qMax(kWidth, content_->minimumSizeHint().width());
  content_->setFixedWidth(width);
  int height = heightAt(width);
  if (const int room = roomOnScreen(); height > room) height = fitRowsInto(width, height - room);
  setFixedSize(width, height);

  // The control that had the focus keeps it; when it is gone (Disconnect,
  // once nothing is connected) or disabled, the default button takes it,
  // so that the next key still acts on a button.
  if (!focused.isEmpty()) {
    auto* again = content_->findChild<QWidget*>(focused);
    if (again == nullptr || !again->isEnabled()) again = defaultFocus();
    if (again != nullptr) again->setFocus(Qt::OtherFocusReason);
  }
  emit rebuilt();
}

int ContentView::heightAt(int width) const {
  return content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                       : content_->sizeHint().height();
}

int ContentView::roomOnScreen() const {
  const QScreen* shown = screen();
  if (shown == nullptr) return QWIDGETSIZE_MAX;
  // The window manager's frame, once it has one; before that, room for a
  // title bar of about two lines.
  int frame = frameGeometry().height() - geometry().height();
  if (!isVisible() || frame <= 0) frame = 2 * fontMetrics().height();
  return shown->availableGeometry().height() - frame;
}

int ContentView::fitRowsInto(int width, int excess) {
  auto* rows = content_->findChild<QWidget*>(QStringLiteral("browserRows"));
  if (rows == nullptr) return heightAt(width);
  QLayout* column = rows->parentWidget()->layout();
  auto* scroller = new QScrollArea;
  scroller->setObjectName(QStringLiteral("browserRowsScroller"));
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setWidgetResizable(true);
  // The rows hold nothing to act on: Tab keeps to the lines and buttons,
  // and the wheel or the scroll bar moves the rows.
  scroller->setFocusPolicy(Qt::NoFocus);
  // The status box's own background shows through.
  scroller->viewport()->setAutoFillBackground(false);
  rows->setAutoFillBackground(false);
  delete column->replaceWidget(rows, scroller);
  // The indicators keep clear of the scroll bar.
  rows->layout()->setContentsMargins(0, 0, rows->layout()->spacing(), 0);
  scroller->setWidget(rows);
  // At least one row stays in view, however little room the rest leaves.
  const int needed = rows->sizeHint().height();
  const int oneRow = rows->layout()->itemAt(0)->sizeHint().height();
  scroller->setFixedHeight(qMax(oneRow, needed - excess));
  // The layouts and their items keep the heights they worked out before:
  // forget them.
  for (QWidget* part = scroller; part != content_; part = part->parentWidget()) {
    part->updateGeometry();
    if (QLayout* layout = part->parentWidget()->layout()) layout->invalidate();
  }
  return heightAt(width);
}

void ContentView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Moved to another screen, the room there decides.
  if (!screenWatched_ && windowHandle() != nullptr) {
    screenWatched_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, [this] { scheduleRebuild(); });
  }
  // Shown on a screen other than the one it was built for, or in a frame
  // taller than guessed.
  if (height() > roomOnScreen()) scheduleRebuild();
}

QWidget* ContentView::defaultFocus() const {
  if (connectButton_ != nullptr && connectButton_->isEnabled()) return connectButton_;
  return checkAgainButton_;
}

void ContentView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange && content_ != nullptr) scheduleRebuild();
  QWidget::changeEvent(event);
}

void ContentView::keyPressEvent(QKeyEvent* event) {
  const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (returnKey && modifiers == Qt::NoModifier) {
    // A button that has the focus and leaves Return to us is any but the
    // default one, which presses itself.
    QPushButton* pressed = connectButton_;
    if (returnKey_ == ReturnKey::pressesFocused) {
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      if (focused != nullptr && content_ != nullptr && content_->isAncestorOf(focused))
        pressed = focused;
    }
    if (pressed != nullptr && pressed->isEnabled()) pressed->click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

QWidget* ContentView::body() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(kSpacing);

  column->addWidget(header());
  column->addWidget(statusBox());
  if (const auto& message = model_.message.get())
    column->addWidget(feedbackLine(fromUtf8(*message), QStringLiteral("messageLine"), sea()));
  if (const auto& error = model_.error.get())
    column->addWidget(
        feedbackLine(fromUtf8(*error), QStringLiteral("errorLine"), systemRed(palette())));

  const QString footnoteText =
      onMac(model_)
          ? tr("Your vault never leaves this Mac. The helper only hands the encrypted vault file "
               "to the "
               "extension, which unlocks it with your master password and Secret Key.")
          : tr("Your vault never leaves this computer. The helper only hands the encrypted vault "
               "file "
               "to the extension, which unlocks it with your master password and Secret Key.");
  QLabel* footnote =
      coloredLabel(footnoteText, QStringLiteral("footnote"), secondary(palette()), true);
  footnote->setFont(footnoteFont(font()));
  column->addWidget(footnote);

  column->addWidget(buttonRow());
  return content;
}

QWidget* ContentView::header() {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("header"));
  auto* row = plainRow(header);
  row->setSpacing(12);

  auto* image = new IconImage(icon_, kIconSide);
  image->setObjectName(QStringLiteral("appIcon"));
  image->setAccessibleName(tr("Tessavin Browser Helper"));
  row->addWidget(image, 0, Qt::AlignVCenter);

  auto* lines = new QVBoxLayout;
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  QLabel* title = textLabel(tr("Tessavin Browser Helper"), QStringLiteral("title"), true);
  title->setFont(title2Font(font()));
  lines->addWidget(title);
  lines->addWidget(coloredLabel(
      tr("Lets the Tessavin extension in Chrome, Edge, Brave and Firefox use your vault."),
      QStringLiteral("subtitle"), secondary(palette()), true));
  row->addLayout(lines, 1);
  row->setAlignment(lines, Qt::AlignVCenter);
  return header;
}

QPalette ContentView::drawnBoxPalette() const {
  // The style may shade a group box's inside (Fusion does, slightly): the
  // texts inside must read on what it draws, so draw an empty one and look.
  QGroupBox probe;
  probe.setPalette(palette());
  probe.resize(32, 32);
  const QImage drawn = probe.grab().toImage();
  QPalette inside = palette();
  if (!drawn.isNull()) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      inside.setColor(group, QPalette::Window, drawn.pixelColor(drawn.rect().center()));
  }
  return inside;
}

QWidget* ContentView::statusBox() {
  auto* box = new FramedBox;
  box->setObjectName(QStringLiteral("statusBox"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(8);

  column->addWidget(vaultRow());
  auto* divider = new QFrame;
  divider->setObjectName(QStringLiteral("divider"));
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  column->addWidget(divider);

  const auto installed = model_.installed();
  if (installed.empty()) {
    column->addWidget(coloredLabel(tr("No supported browser found. Install Chrome, Edge, Brave or "
                                      "Firefox, open it once, then click Check again."),
                                   QStringLiteral("noBrowserText"), secondary(boxPalette_), true));
  } else {
    // The rows in one part of their own, which scrolls when the window
    // would not fit the screen otherwise (fitRowsInto()).
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("browserRows"));
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(column->spacing());
    for (const auto& [browser, state] : installed) list->addWidget(browserRow(browser, state));
    column->addWidget(rows);
  }
  std::string sandboxText;
  for (const Note& note : model_.notes.get())
    if (note.topic == Note::Topic::sandboxed)
      sandboxText += (sandboxText.empty() ? "" : "\n") + model_.translated(note.what) + ".";
  if (!sandboxText.empty())
    column->addWidget(coloredLabel(fromUtf8(sandboxText), QStringLiteral("sandboxNote"),
                                   secondary(boxPalette_), true));
  for (QWidget* note : notes()) column->addWidget(note);
  return box;
}

QWidget* ContentView::vaultRow() {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("vaultRow"));
  row->setAccessibleName(tr("Tessavin vault"));
  auto* layout = plainRow(row);
  QLabel* name = textLabel(tr("Tessavin vault"), QStringLiteral("vaultLabel"));
  name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(name, 0, Qt::AlignTop);

  QWidget* indicator = vaultIndicator();
  if (model_.vault.get().vaultCase() == Connector::VaultState::Case::found) {
    layout->addStretch(1);
    layout->addWidget(indicator, 0, Qt::AlignTop);
  } else {
    // The warning takes all the room the name leaves and wraps in it,
    // flush right, its first line level with the name. Its own idea of a
    // pleasant width plays no part: it is as wide as the room, and as tall
    // as its lines need at that width.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    indicator->setSizePolicy(policy);
    layout->addWidget(indicator, 1, Qt::AlignTop);
  }
  return row;
}

QWidget* ContentView::vaultIndicator() {
  const QString name = QStringLiteral("vaultIndicator");
  QLabel* warning = nullptr;
  switch (model_.vault.get().vaultCase()) {
    case Connector::VaultState::Case::found:
      return checkmarkLabel(tr("Found"), name);
    case Connector::VaultState::Case::blocked:
      // Only macOS asks the user to allow access; elsewhere a refusal is the
      // file's permissions.
      warning = coloredLabel(onMac(model_)
                                 ? tr("macOS blocked access. Click Check again and choose Allow.")
                                 : tr("The system refused access to the vault file. Check its "
                                      "permissions, then click Check again."),
                             name, systemOrange(boxPalette_), true);
      break;
    case Connector::VaultState::Case::missing:
      warning = coloredLabel(tr("Not found: open Tessavin and create a vault"), name,
                             systemOrange(boxPalette_), true);
      break;
  }
  warning->setAlignment(Qt::AlignRight | Qt::AlignTop);
  return warning;
}

QWidget* ContentView::browserRow(const Connector::Browser& browser, const Connector::State& state) {
  const QString id = fromUtf8(browser.id);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("browserRow_") + id);
  row->setAccessibleName(fromUtf8(browser.name));
  auto* layout = plainRow(row);
  QWidget* indicator = browserIndicator(browser, state);
  if (browser.source == Connector::Source::foldersFile) {
    // A folder may be longer than the row: it takes the room the indicator
    // leaves, shortened in the middle, and shows whole when hovered.
    auto* name = new ElidedLabel(shownPath(browser.name));
    name->setObjectName(QStringLiteral("browserName_") + id);
    layout->addWidget(name, 1, Qt::AlignVCenter);
    if (indicator != nullptr) {
      indicator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      if (auto* text = qobject_cast<QLabel*>(indicator)) text->setWordWrap(false);
      layout->addWidget(indicator, 0, Qt::AlignVCenter);
    }
    return row;
  }
  QLabel* name = textLabel(fromUtf8(browser.name), QStringLiteral("browserName_") + id);
  name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(name, 0, Qt::AlignVCenter);
  if (auto* text = qobject_cast<QLabel*>(indicator)) {
    // A text indicator wraps in the room the name leaves, flush right.
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(text, 1);
  } else {
    layout->addStretch(1);
    if (indicator != nullptr) layout->addWidget(indicator, 0, Qt::AlignVCenter);
  }
  return row;
}

QWidget* ContentView::browserIndicator(const Connector::Browser& browser,
                                       const Connector::State& state) {
  const QString name = QStringLiteral("browserIndicator_") + fromUtf8(browser.id);
  // Whatever the manifest says, the browser will not use it.
  for (const Note& note : model_.notes.get()) {
    if (note.topic != Note::Topic::policy) continue;
    for (const std::string& id : note.browsers)
      if (id == browser.id)
        return coloredLabel(tr("Blocked by a policy"), name, systemOrange(boxPalette_), true);
  }
  switch (state.stateCase()) {
    case Connector::State::Case::connected:
      return checkmarkLabel(tr("Connected"), name);
    case Connector::State::Case::off:
      return coloredLabel(tr("Not connected"), name, secondary(boxPalette_), true);
    case Connector::State::Case::otherHost:
      return coloredLabel(tr("Connected to another copy"), name, systemOrange(boxPalette_), true);
    case Connector::State::Case::notInstalled:
      break;
  }
  return nullptr;
}

std::vector<QWidget*> ContentView::notes() {
  std::vector<QWidget*> notes;
  auto note = [&](const QString& text, const QString& name) {
    notes.push_back(coloredLabel(text, name, secondary(boxPalette_), true));
  };
  for (const Note& n : model_.notes.get()) {
    if (n.topic != Note::Topic::policy) continue;
    for (const std::string& id : n.browsers)
      note(tr("%1 ignores the helper's manifest because of a policy in %2.")
               .arg(fromUtf8(model_.connector().browser(id).name), shownPath(n.file)),
           QStringLiteral("policyNote_") + fromUtf8(id));
  }
  for (const Note& n : model_.notes.get()) {
    if (n.topic != Note::Topic::foldersFile) continue;
    const QString name = QStringLiteral("foldersNote_") + QString::number(n.line);
    const QString why = fromUtf8(model_.translated(n.what));
    if (n.line == 0)
      note(tr("%1: %2").arg(shownPath(n.file), why), name);
    else
      note(tr("Line %1 of %2: %3").arg(n.line).arg(shownPath(n.file), why), name);
  }
  return notes;
}

QWidget* ContentView::buttonRow() {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("buttonRow"));
  auto* layout = plainRow(row);
  // At large text the style's fixed spacing would let the buttons touch.
  layout->setSpacing(qMax(layout->spacing(), WindowButton::roomAround(font())));

  auto* checkAgain = new WindowButton(tr("Check again"));
  checkAgain->setObjectName(QStringLiteral("checkAgainButton"));
  checkAgain->setAccessibleName(checkAgain->text());
  connect(checkAgain, &QPushButton::clicked, this, [this] { model_.refresh(); });
  layout->addWidget(checkAgain, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  checkAgainButton_ = checkAgain;

  if (model_.anyConnected()) {
    auto* disconnect = new WindowButton(tr("Disconnect"));
    disconnect->setObjectName(QStringLiteral("disconnectButton"));
    disconnect->setAccessibleName(disconnect->text());
    connect(disconnect, &QPushButton::clicked, this, [this] { model_.disconnect(); });
    layout->addWidget(disconnect, 0, Qt::AlignVCenter);
  }

  auto* connectButton =
      new WindowButton(model_.allConnected() ? tr("Reconnect") : tr("Connect browsers"));
  connectButton->setObjectName(QStringLiteral("connectButton"));
  connectButton->setAccessibleName(connectButton->text());
  connectButton->setEnabled(!model_.installed().empty());
  connectButton->setDefault(true);
  connect(connectButton, &QPushButton::clicked, this, [this] { model_.connect(); });
  layout->addWidget(connectButton, 0, Qt::AlignVCenter);
  connectButton_ = connectButton;
  return row;
}

}  // namespace tessavin::app
