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
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include "app/model/window_content.h"
#include "app/window/controls.h"
#include "app/window/symbols.h"
#include "app/window/theme.h"
#include "app/window/translation.h"
#include "connector/platform/text.h"

namespace tessavin::app {

namespace {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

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

// A plain widget's role for assistive technologies, where it is not the
// toolkit's client area: the list of rows and notes, and each row.
constexpr const char* kAccessibleRole = "tessavinAccessibleRole";

// Assistive technologies see the view as a window, the header's icon as an
// image and the status box's rows as a list; left to itself the toolkit
// calls each a plain client area.
QAccessibleInterface* accessibleFor(const QString&, QObject* object) {
  if (auto* view = qobject_cast<ContentView*>(object))
    return new QAccessibleWidget(view, QAccessible::Window);
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (dynamic_cast<IconImage*>(widget) != nullptr)
    return new QAccessibleWidget(widget, QAccessible::Graphic);
  if (const QVariant role = widget->property(kAccessibleRole); role.isValid())
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
  return nullptr;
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
  // The model has stored what it announces: the content can show it now.
  changes_ = model_.changed.subscribe([this] { rebuild(); });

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
  // A change of palette or screen arrives while the toolkit is busy with it:
  // build once, when control is back in the event loop.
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
  int scrolled = 0;
  if (content_ != nullptr) {
    if (QWidget* current = focusWidget(); current != nullptr && content_->isAncestorOf(current))
      focused = current->objectName();
    if (auto* list = content_->findChild<QScrollArea*>(QStringLiteral("browserRowsScroller")))
      scrolled = list->verticalScrollBar()->value();
  }

  boxPalette_ = drawnBoxPalette();
  QWidget* fresh = body(describe(model_, inWindowLanguage));
  if (content_ != nullptr) {
    // The button whose press led here may be part of it, still inside its
    // own signal: the old content goes once control is back in the event
    // loop.
    layout()->removeWidget(content_);
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  content_ = fresh;
  layout()->addWidget(content_);
  // Shown at once, not when the event loop next runs: an action's later
  // announcements, and whoever looks after it, see the content it made.
  content_->show();

  // The fixed width, unless something that cannot wrap (a long word, the
  // buttons side by side) needs more; as tall as the content needs at that
  // width, but no taller than the screen.
  const int width = qMax(kWidth, content_->minimumSizeHint().width());
  content_->setFixedWidth(width);
  int height = heightAt(width);
  if (const int room = roomOnScreen(); height > room) height = fitRowsInto(width, height - room);
  setFixedSize(width, height);

  // The list stays where it was scrolled to, as far as it still reaches.
  if (auto* list = content_->findChild<QScrollArea*>(QStringLiteral("browserRowsScroller"))) {
    content_->layout()->activate();
    list->widget()->adjustSize();
    list->verticalScrollBar()->setValue(scrolled);
  }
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
  auto* list = content_->findChild<QWidget*>(QStringLiteral("statusList"));
  if (list == nullptr) return heightAt(width);
  // The widgets have no geometry yet: what the list takes is worked out
  // from the width the box leaves it.
  QWidget* box = list->parentWidget();
  const QMargins around = box->contentsMargins() + box->layout()->contentsMargins();
  const int listWidth = width - 2 * kMargin - around.left() - around.right();
  const auto heightOf = [](QWidget* part, int at) {
    return part->hasHeightForWidth() ? part->heightForWidth(at) : part->sizeHint().height();
  };
  const int needed = heightOf(list, listWidth);

  auto* scroller = new StatusScroller;
  scroller->setObjectName(QStringLiteral("browserRowsScroller"));
  scroller->setAccessibleName(list->accessibleName());
  // The status box's own background shows through.
  scroller->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  delete box->layout()->replaceWidget(list, scroller);
  // Shown now, not when the event loop next runs: the focus may come back
  // to it at once.
  scroller->show();
  // The texts keep clear of the scroll bar.
  QLayout* lines = list->layout();
  lines->setContentsMargins(0, 0, lines->spacing(), 0);
  scroller->setWidget(list);
  // One step of the arrow keys is about a line of text.
  scroller->verticalScrollBar()->setSingleStep(fontMetrics().lineSpacing());

  // At least three rows stay in view (all of them when there are fewer);
  // without rows, the first line of the list.
  const int ring = 2 * StatusScroller::kRing;
  const int inner =
      listWidth - ring - lines->spacing() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  int least = 0;
  if (auto* rows = list->findChild<QWidget*>(QStringLiteral("browserRows"))) {
    QLayout* column = rows->layout();
    const int kept = qMin(3, column->count());
    for (int i = 0; i < kept; ++i) {
      if (i > 0) least += column->spacing();
      least += heightOf(column->itemAt(i)->widget(), inner);
    }
  } else if (QLayoutItem* first = lines->itemAt(0)) {
    least = heightOf(first->widget(), inner);
  }
  scroller->setFixedHeight(qMax(least + ring, needed - excess));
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
  // other than guessed: a list that scrolls may fit whole now.
  if (height() > roomOnScreen() ||
      (content_ != nullptr &&
       content_->findChild<QWidget*>(QStringLiteral("browserRowsScroller")) != nullptr))
    scheduleRebuild();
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

QColor ContentView::colourOf(Tone tone, const QPalette& under) const {
  switch (tone) {
    case Tone::plain:
      break;
    case Tone::secondary:
      return secondary(under);
    case Tone::accent:
      return sea();
    case Tone::warning:
      return systemOrange(under);
    case Tone::error:
      return systemRed(under);
  }
  return under.color(QPalette::WindowText);
}

QLabel* ContentView::shownLabel(const ShownText& shown, const QString& name, const QPalette& under,
                                bool wraps) const {
  QLabel* label = textLabel(fromUtf8(shown.text), name, wraps);
  if (shown.tone != Tone::plain) setTextColor(label, colourOf(shown.tone, under));
  return label;
}

QWidget* ContentView::body(const WindowContent& shown) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(kSpacing);

  column->addWidget(header(shown));
  column->addWidget(statusBox(shown));
  if (shown.message)
    column->addWidget(feedbackLine(fromUtf8(shown.message->text), QStringLiteral("messageLine"),
                                   colourOf(shown.message->tone, palette())));
  if (shown.error)
    column->addWidget(feedbackLine(fromUtf8(shown.error->text), QStringLiteral("errorLine"),
                                   colourOf(shown.error->tone, palette())));
  QLabel* footnote = shownLabel(shown.footnote, QStringLiteral("footnote"), palette(), true);
  footnote->setFont(footnoteFont(font()));
  column->addWidget(footnote);

  column->addWidget(buttonRow(shown));
  return content;
}

QWidget* ContentView::header(const WindowContent& shown) {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("header"));
  auto* row = plainRow(header);
  row->setSpacing(12);

  auto* image = new IconImage(icon_, kIconSide);
  image->setObjectName(QStringLiteral("appIcon"));
  image->setAccessibleName(fromUtf8(shown.title.text));
  row->addWidget(image, 0, Qt::AlignVCenter);

  auto* lines = new QVBoxLayout;
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  QLabel* title = shownLabel(shown.title, QStringLiteral("title"), palette(), true);
  title->setFont(title2Font(font()));
  lines->addWidget(title);
  lines->addWidget(shownLabel(shown.subtitle, QStringLiteral("subtitle"), palette(), true));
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

QWidget* ContentView::statusBox(const WindowContent& shown) {
  auto* box = new FramedBox;
  box->setObjectName(QStringLiteral("statusBox"));
  box->setAccessibleName(fromUtf8(shown.statusName));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(8);

  column->addWidget(vaultRow(shown));
  auto* divider = new QFrame;
  divider->setObjectName(QStringLiteral("divider"));
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  column->addWidget(divider);

  // The rows and the notes in one part of their own, which scrolls when
  // the window would not fit the screen otherwise (fitRowsInto()).
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("statusList"));
  // The role first: naming it makes its interface.
  list->setProperty(kAccessibleRole, QAccessible::List);
  list->setAccessibleName(fromUtf8(shown.listName));
  auto* lines = new QVBoxLayout(list);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(column->spacing());
  if (shown.noBrowser) {
    lines->addWidget(
        shownLabel(*shown.noBrowser, QStringLiteral("noBrowserText"), boxPalette_, true));
  } else {
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("browserRows"));
    auto* each = new QVBoxLayout(rows);
    each->setContentsMargins(0, 0, 0, 0);
    each->setSpacing(column->spacing());
    for (const WindowContent::Row& row : shown.rows) each->addWidget(browserRow(row));
    lines->addWidget(rows);
  }
  for (const WindowContent::NoteLine& note : shown.notes)
    lines->addWidget(shownLabel(note.text, fromUtf8(note.id), boxPalette_, true));
  column->addWidget(list);
  return box;
}

QWidget* ContentView::indicator(const Indicator& shown, const QString& name) {
  if (!shown.checkmark) return shownLabel(shown.text, name, boxPalette_, true);
  // The check-mark circle followed by the text, both in its colour.
  const QString text = fromUtf8(shown.text.text);
  const QColor colour = colourOf(shown.text.tone, boxPalette_);
  auto* both = new QWidget;
  both->setObjectName(name);
  both->setAccessibleName(text);
  auto* row = new QHBoxLayout(both);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  auto* symbol = new CheckmarkCircle(colour);
  symbol->setObjectName(name + QStringLiteral("Symbol"));
  row->addWidget(symbol, 0, Qt::AlignVCenter);
  QLabel* label = textLabel(text, name + QStringLiteral("Text"));
  setTextColor(label, colour);
  row->addWidget(label, 0, Qt::AlignVCenter);
  both->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return both;
}

QWidget* ContentView::vaultRow(const WindowContent& shown) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("vaultRow"));
  row->setAccessibleName(fromUtf8(shown.vaultLabel.text));
  auto* layout = plainRow(row);
  QLabel* name = shownLabel(shown.vaultLabel, QStringLiteral("vaultLabel"), boxPalette_);
  name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(name, 0, Qt::AlignTop);

  QWidget* mark = indicator(shown.vault, QStringLiteral("vaultIndicator"));
  if (shown.vault.checkmark) {
    layout->addStretch(1);
    layout->addWidget(mark, 0, Qt::AlignTop);
  } else {
    // The warning takes all the room the name leaves and wraps in it,
    // flush right, its first line level with the name. Its own idea of a
    // pleasant width plays no part: it is as wide as the room, and as tall
    // as its lines need at that width.
    static_cast<QLabel*>(mark)->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    mark->setSizePolicy(policy);
    layout->addWidget(mark, 1, Qt::AlignTop);
  }
  return row;
}

QWidget* ContentView::browserRow(const WindowContent::Row& shown) {
  const QString id = fromUtf8(shown.id);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("browserRow_") + id);
  // Read as an item of the list: the browser, then its state.
  row->setProperty(kAccessibleRole, QAccessible::ListItem);
  row->setAccessibleName(fromUtf8(shown.name));
  row->setAccessibleDescription(fromUtf8(shown.indicator.text.text));
  auto* layout = plainRow(row);
  const QString indicatorName = QStringLiteral("browserIndicator_") + id;
  QWidget* mark =
      shown.indicator.text.text.empty() ? nullptr : indicator(shown.indicator, indicatorName);
  if (shown.nameIsFolder) {
    // A folder may be longer than the row: it takes the room the indicator
    // leaves, shortened at its start, and shows whole when hovered.
    auto* name = new ElidedLabel(fromUtf8(shown.name));
    name->setObjectName(QStringLiteral("browserName_") + id);
    layout->addWidget(name, 1, Qt::AlignVCenter);
    if (mark != nullptr) {
      mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      if (auto* text = qobject_cast<QLabel*>(mark)) text->setWordWrap(false);
      layout->addWidget(mark, 0, Qt::AlignVCenter);
    }
    return row;
  }
  QLabel* name = textLabel(fromUtf8(shown.name), QStringLiteral("browserName_") + id);
  name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(name, 0, Qt::AlignVCenter);
  if (auto* text = qobject_cast<QLabel*>(mark)) {
    // A text indicator wraps in the room the name leaves, flush right.
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(text, 1);
  } else {
    layout->addStretch(1);
    if (mark != nullptr) layout->addWidget(mark, 0, Qt::AlignVCenter);
  }
  return row;
}

QWidget* ContentView::buttonRow(const WindowContent& shown) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("buttonRow"));
  auto* layout = plainRow(row);
  // At large text the style's fixed spacing would let the buttons touch.
  layout->setSpacing(qMax(layout->spacing(), WindowButton::roomAround(font())));

  auto* checkAgain = new WindowButton(fromUtf8(shown.checkAgain.text));
  checkAgain->setObjectName(QStringLiteral("checkAgainButton"));
  checkAgain->setAccessibleName(checkAgain->text());
  checkAgain->setToolTip(fromUtf8(shown.checkAgainTip));
  connect(checkAgain, &QPushButton::clicked, this, [this] { model_.refresh(); });
  layout->addWidget(checkAgain, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  checkAgainButton_ = checkAgain;

  if (shown.disconnect) {
    auto* disconnect = new WindowButton(fromUtf8(shown.disconnect->text));
    disconnect->setObjectName(QStringLiteral("disconnectButton"));
    disconnect->setAccessibleName(disconnect->text());
    disconnect->setToolTip(fromUtf8(shown.disconnectTip));
    connect(disconnect, &QPushButton::clicked, this, [this] { model_.disconnect(); });
    layout->addWidget(disconnect, 0, Qt::AlignVCenter);
  }

  auto* connectButton = new WindowButton(fromUtf8(shown.connect.text));
  connectButton->setObjectName(QStringLiteral("connectButton"));
  connectButton->setAccessibleName(connectButton->text());
  connectButton->setToolTip(fromUtf8(shown.connectTip));
  connectButton->setEnabled(shown.connectEnabled);
  connectButton->setDefault(true);
  connect(connectButton, &QPushButton::clicked, this, [this] { model_.connect(); });
  layout->addWidget(connectButton, 0, Qt::AlignVCenter);
  connectButton_ = connectButton;
  return row;
}

}  // namespace tessavin::app
