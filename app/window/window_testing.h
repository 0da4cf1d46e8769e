// Helpers for the window tests: finding the window's parts by name and
// looking at them as a user would.
#ifndef TESSAVIN_APP_TESTS_WINDOW_TESTING_H
#define TESSAVIN_APP_TESTS_WINDOW_TESTING_H

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "connector/platform/bundle.h"

namespace tessavin::app::testing {

inline platform::Bundle builtBundle() { return platform::Bundle(TESSAVIN_BUNDLE_DIR); }

// The named part, or null when the window does not show it.
template <class T = QWidget>
T* part(const QWidget& window, const char* name) {
  T* found = window.findChild<T*>(QString::fromUtf8(name));
  return found != nullptr && found->isVisibleTo(&window) ? found : nullptr;
}

inline bool shows(const QWidget& window, const char* name) { return part(window, name) != nullptr; }

// The text of the named label, or "<absent>".
inline std::string textOf(const QWidget& window, const char* name) {
  auto* label = part<QLabel>(window, name);
  return label != nullptr ? label->text().toStdString() : "<absent>";
}

inline QColor textColor(const QWidget* widget) {
  return widget->palette().color(QPalette::Active, QPalette::WindowText);
}

// Lets posted work run, such as a rebuild after the model changed.
inline void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Saves what the user sees as <build>/screenshots/<name>.png, and as a
// high-density screen shows it as <name>@2x.png.
inline void saveScreenshot(QWidget& window, const QString& name) {
  const QDir folder(QStringLiteral(TESSAVIN_SCREENSHOT_DIR));
  ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
  EXPECT_TRUE(window.grab().save(folder.filePath(name + QStringLiteral(".png"))));
  QPixmap dense(window.size() * 2);
  dense.setDevicePixelRatio(2);
  window.render(&dense);
  EXPECT_TRUE(dense.save(folder.filePath(name + QStringLiteral("@2x.png"))));
}

}  // namespace tessavin::app::testing

#endif
