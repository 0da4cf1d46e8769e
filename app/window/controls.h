// The window's controls where the toolkit's own look falls short: a default
// button that reads as one, focus rings one can see, and message lines the
// user can select and copy.
#ifndef TESSAVIN_APP_CONTROLS_H
#define TESSAVIN_APP_CONTROLS_H

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace tessavin::app {

// The contrast ratio of two colours, from 1 (the same) to 21 (black and
// white), as the web's accessibility guidelines define it.
qreal contrastRatio(const QColor& a, const QColor& b);
// Black or white, whichever reads better on `fill`.
QColor labelColorOn(const QColor& fill);

// Draws a focus ring, 2 wide, just inside `rect`.
void paintFocusRing(QPainter& painter, const QRectF& rect, const QColor& color);

// A push button. As the default button, while enabled, it is filled with the
// palette's accent (`sea` in the window) and its label drawn in
// labelColorOn() of that fill; otherwise the style draws it. Either way it
// shows a focus ring while it has the focus.
class WindowButton : public QPushButton {
  Q_OBJECT

 public:
  explicit WindowButton(const QString& text, QWidget* parent = nullptr);

  // The colour it is filled with now, or none when the style draws it.
  QColor fill() const;
  QColor ringColor() const;

  // Room kept on each side of a button's label, and between buttons, for
  // `font`: half a line, so that it grows with the text size.
  static int roomAround(const QFont& font);
  // The style's size, widened so that the label keeps roomAround() on each
  // side.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A plain-text label whose text can be selected with mouse and keyboard and
// copied. It takes the focus by Tab and shows a focus ring while it has it.
class SelectableLabel : public QLabel {
  Q_OBJECT

 public:
  explicit SelectableLabel(const QString& text, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A one-line plain-text label that shows as much of its text as its width
// holds, its start left out (a folder's own name is at its end); hovering shows the whole text, and
// assistive technologies read it whole. It asks for the whole text's width but makes do with a few
// characters, so it never widens the row it sits in.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

  const QString& fullText() const { return full_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString full_;
};

// The scrolling part of the status box, for when the window would not fit
// the screen otherwise. It takes the focus by Tab and shows a focus ring
// while it has it; Up, Down, Page Up, Page Down, Home and End scroll it.
class StatusScroller : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kRing = 3;
  explicit StatusScroller(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
};

// A group box without a title, drawn as the style draws it. Under the
// Fusion style its frame comes from the style's own frame picture, read as
// PNG: the style reads it without naming the format, which makes the toolkit
// load every image-format plug-in (and the libraries behind them) on the
// window's first paint. Other styles draw it themselves.
class FramedBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit FramedBox(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessavin::app

#endif
