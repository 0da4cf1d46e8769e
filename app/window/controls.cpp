#include "app/window/controls.h"

#include <qdrawutil.h>

#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QTextDocument>
#include <QtMath>

namespace tessavin::app {

namespace {

qreal linear(qreal channel) {
  return channel <= 0.04045 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
}

qreal luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor accentOf(const QPalette& palette) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  return palette.color(QPalette::Active, QPalette::Accent);
#else
  return palette.color(QPalette::Active, QPalette::Highlight);
#endif
}

// Rounded like the style's own buttons at ordinary sizes.
constexpr qreal kCornerRadius = 4;

}  // namespace

qreal contrastRatio(const QColor& a, const QColor& b) {
  const qreal la = luminance(a);
  const qreal lb = luminance(b);
  return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor labelColorOn(const QColor& fill) {
  const QColor white(Qt::white);
  const QColor black(Qt::black);
  return contrastRatio(white, fill) >= contrastRatio(black, fill) ? white : black;
}

void paintFocusRing(QPainter& painter, const QRectF& rect, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 2));
  painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
  painter.restore();
}

WindowButton::WindowButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QColor WindowButton::fill() const {
  if (!isDefault() || !isEnabled()) return {};
  const QColor accent = accentOf(palette());
  return isDown() ? accent.darker(120) : accent;
}

QColor WindowButton::ringColor() const {
  // On the filled button a ring in the label's colour; elsewhere a darker
  // accent than any frame the style draws.
  const QColor filled = fill();
  return filled.isValid() ? labelColorOn(filled) : accentOf(palette()).darker(150);
}

int WindowButton::roomAround(const QFont& font) { return QFontMetrics(font).height() / 2; }

QSize WindowButton::sizeHint() const {
  QSize size = QPushButton::sizeHint();
  const int label = fontMetrics().horizontalAdvance(text());
  size.setWidth(qMax(size.width(), label + 2 * roomAround(font())));
  return size;
}

void WindowButton::paintEvent(QPaintEvent* event) {
  const QColor filled = fill();
  if (!filled.isValid()) {
    QPushButton::paintEvent(event);
  } else {
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(filled);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                            kCornerRadius);
    // The style lays out and draws the label, in our colour.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_HasFocus;
    option.palette.setColor(QPalette::ButtonText, labelColorOn(filled));
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
  }
  if (hasFocus()) {
    QPainter painter(this);
    paintFocusRing(painter, rect(), ringColor());
  }
}

SelectableLabel::SelectableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::StrongFocus);
  // Room for the focus ring around the text.
  setContentsMargins(3, 3, 3, 3);
}

void SelectableLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (hasFocus()) {
    QPainter painter(this);
    paintFocusRing(painter, rect(), accentOf(palette()).darker(150));
  }
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent), full_(text) {
  setTextFormat(Qt::PlainText);
  // A tool tip is read as markup when it looks like some: made markup
  // here, the text shows as it is, "<b>" and all.
  setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right(),
          QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {fontMetrics().horizontalAdvance(QStringLiteral("/…/")) + m.left() + m.right(),
          QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  setText(fontMetrics().elidedText(full_, Qt::ElideLeft, contentsRect().width()));
  QLabel::resizeEvent(event);
}

StatusScroller::StatusScroller(QWidget* parent) : QScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  // Room for the focus ring around what scrolls.
  setViewportMargins(kRing, kRing, kRing, kRing);
}

void StatusScroller::keyPressEvent(QKeyEvent* event) {
  QScrollBar* bar = verticalScrollBar();
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
      case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
      default:
        break;
    }
  }
  // Up, Down, Page Up and Page Down scroll; everything else (Tab, Return)
  // goes on to the window.
  QScrollArea::keyPressEvent(event);
}

bool StatusScroller::event(QEvent* event) {
  const bool handled = QScrollArea::event(event);
  if (event->type() == QEvent::Paint && hasFocus()) {
    QPainter painter(this);
    paintFocusRing(painter, rect(), accentOf(palette()).darker(150));
  }
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  return handled;
}

FramedBox::FramedBox(QWidget* parent) : QGroupBox(parent) {}

void FramedBox::paintEvent(QPaintEvent* event) {
  if (style()->name() != QLatin1String("fusion") || !title().isEmpty() || isCheckable()) {
    QGroupBox::paintEvent(event);
    return;
  }
  // What Fusion draws for a box without a title: its frame picture, 6 wide
  // at each edge, stretched smoothly over the frame's rectangle less 3 at
  // the top.
  // Read as PNG outright, as the icon is: a reader left to guess the
  // format loads every image-format plug-in to ask each about the file.
  // The toolkit's pixmap cache keeps it after the first read.
  static const QString kPicture =
      QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
  QPixmap picture;
  if (!QPixmapCache::find(kPicture, &picture)) {
    QImageReader reader(kPicture, "png");
    reader.setAutoDetectImageFormat(false);
    picture = QPixmap::fromImage(reader.read());
    QPixmapCache::insert(kPicture, picture);
  }
  constexpr int kTopMargin = 3;
  constexpr int kEdge = 6;
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  const QRect frame =
      style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  qDrawBorderPixmap(&painter, frame.adjusted(0, kTopMargin, 0, 0),
                    QMargins(kEdge, kEdge, kEdge, kEdge), picture);
}

}  // namespace tessavin::app
