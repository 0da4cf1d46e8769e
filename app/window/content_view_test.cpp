#include "app/window/content_view.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/window/controls.h"
#include "app/window/helper_app.h"
#include "app/window/symbols.h"
#include "app/window/theme.h"
#include "connector/manifest.h"
#include "connector/platform/files.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_home.h"
#include "window_testing.h"

namespace tessavin::app {
namespace {

using tessavin::testing::browser;
using tessavin::testing::TempHome;
using testing::part;
using testing::settle;
using testing::shows;
using testing::textColor;
using testing::textOf;

// The window's accent, as its design gives it.
const QColor kSeaGreen = QColor::fromRgb(46, 156, 135);

// Warnings are drawn in an orange, whatever shade the background needs.
bool isOrange(const QColor& colour) { return colour.hslHue() >= 20 && colour.hslHue() <= 60; }

const std::string kDisconnected =
    "Disconnected. The Tessavin extension can no longer reach your vault.";

// Installs the browser and writes this copy's manifest into it.
void connectedIn(const TempHome& home, const Connector& c, const char* id) {
  home.install(browser(id));
  tessavin::testing::writeFile(c.manifestURL(c.browser(id)), manifestData(c, c.browser(id)));
}
// Installs the browser with a manifest that names some other program.
void foreignIn(const TempHome& home, const Connector& c, const char* id) {
  home.install(browser(id));
  tessavin::testing::writeFile(c.manifestURL(c.browser(id)), R"({"path":"/opt/elsewhere/host"})");
}

class ContentViewTest : public ::testing::Test {
 protected:
  void connected(const char* id) const { connectedIn(home, connector, id); }
  void foreign(const char* id) const { foreignIn(home, connector, id); }

  ContentView& open() { return open(connector); }
  ContentView& open(const Connector& over) {
    view.reset();
    model = std::make_unique<HelperModel>(over);
    view = std::make_unique<ContentView>(*model, HelperApp::loadIcon(testing::builtBundle()));
    view->show();
    settle();
    return *view;
  }
  QPushButton* button(const char* name) const { return part<QPushButton>(*view, name); }

  TempHome home;
  Connector connector = home.connector();
  std::unique_ptr<HelperModel> model;
  std::unique_ptr<ContentView> view;
};

// Every label gets at least the height its text needs at its width, and no
// part sticks out of the window.
void expectNothingClipped(const QWidget& window, const std::string& context) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&window)) continue;
    const int needed =
        label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    EXPECT_GE(label->height(), needed) << context << ": " << label->objectName().toStdString();
    if (!label->wordWrap()) {
      EXPECT_GE(label->width(), label->sizeHint().width())
          << context << ": " << label->objectName().toStdString();
    }
    const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
    EXPECT_TRUE(window.rect().contains(inWindow))
        << context << ": " << label->objectName().toStdString();
  }
}

// A dark desktop's palette, as a dark theme hands it to the toolkit.
QPalette darkPalette() {
  QPalette dark;
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(group, QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(group, QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(group, QPalette::PlaceholderText, QColor(0x66, 0x66, 0x66));
  }
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x60, 0x60, 0x60));
  return dark;
}

// Buttons of the row, left to right.
std::vector<const QPushButton*> buttonsOf(const QWidget& window) {
  std::vector<const QPushButton*> buttons;
  for (const char* name : {"checkAgainButton", "disconnectButton", "connectButton"})
    if (const auto* b = part<QPushButton>(window, name)) buttons.push_back(b);
  return buttons;
}

// Each button as wide and tall as its label needs, inside the window, with
// half a line of room on each side of its label and between it and the
// next, at any text size.
void expectButtonsWhole(const QWidget& window, const std::string& context) {
  const auto buttons = buttonsOf(window);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const QPushButton* b = buttons[i];
    const std::string name = context + ": " + b->objectName().toStdString();
    const int halfLine = b->fontMetrics().height() / 2;
    EXPECT_GE(b->width(), b->sizeHint().width()) << name;
    EXPECT_GE(b->height(), b->sizeHint().height()) << name;
    EXPECT_GE(b->width() - b->fontMetrics().horizontalAdvance(b->text()), 2 * halfLine)
        << name << ": the label fills the button";
    const QRect inWindow(b->mapTo(&window, QPoint(0, 0)), b->size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << name;
    if (i + 1 < buttons.size()) {
      EXPECT_GE(buttons[i + 1]->mapTo(&window, QPoint(0, 0)).x() - inWindow.right() - 1, halfLine)
          << name << " touches the next";
    }
  }
}

TEST_F(ContentViewTest, ShowsWhatTheModelHolds) {
  struct Row {
    const char* name;
    std::function<void(const TempHome&, const Connector&)> setup;
    std::vector<std::string> rows;        // browser ids, top to bottom
    std::vector<std::string> indicators;  // their texts
    bool disconnect;
    std::string connectTitle;
    bool connectEnabled;
    std::string sandboxNote = "";  // below the rows, when shown
  };
  const bool linux = platform::buildLayout == platform::Layout::linux;
  const std::vector<Row> table = {
      {"no-browser",
       [](const TempHome&, const Connector&) {},
       {},
       {},
       false,
       "Connect browsers",
       false},
      {"some-connected",
       [](const TempHome& h, const Connector& c) {
         h.install(browser("firefox"));
         connectedIn(h, c, "chrome");
       },
       {"chrome", "firefox"},
       {"Connected", "Not connected"},
       true,
       "Connect browsers",
       true},
      {"all-connected",
       [](const TempHome& h, const Connector& c) {
         for (const char* id : {"edge", "chromium", "firefox"}) connectedIn(h, c, id);
         // As README's picture of the window shows it (docs/window.png).
         tessavin::testing::writeFile(c.vaultCandidates().back(), "vault");
       },
       {"edge", "chromium", "firefox"},
       {"Connected", "Connected", "Connected"},
       true,
       "Reconnect",
       true},
      {"other-copy",
       [](const TempHome& h, const Connector& c) { foreignIn(h, c, "chromium"); },
       {"chromium"},
       {"Connected to another copy"},
       false,
       "Connect browsers",
       true},
      {"sandboxed",
       [](const TempHome& h, const Connector&) {
         h.install(browser("firefox"));
         std::filesystem::create_directories(h / "snap/chromium/common");
       },
       {"firefox"},
       {"Not connected"},
       false,
       "Connect browsers",
       true,
       linux ? "Chromium (Snap) cannot start programs outside its sandbox; install a Chromium "
               "that is neither a Snap nor a Flatpak, such as the package of Debian or Fedora "
               "(Ubuntu's package installs the Snap)."
             : ""},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    TempHome own;
    const Connector c = own.connector();
    row.setup(own, c);
    ContentView& window = open(c);

    EXPECT_TRUE(shows(window, "vaultRow"));
    EXPECT_TRUE(shows(window, "divider"));
    EXPECT_EQ(shows(window, "noBrowserText"), row.rows.empty());
    std::vector<std::string> rows, indicators;
    int lastY = -1;
    for (const auto& b : c.browsers()) {
      const std::string id(b.id);
      if (QWidget* r = part(window, ("browserRow_" + id).c_str())) {
        rows.push_back(id);
        EXPECT_GT(r->y(), lastY) << "rows in table order";
        lastY = r->y();
        EXPECT_EQ(r->accessibleName().toStdString(), b.name);
        EXPECT_EQ(textOf(window, ("browserName_" + id).c_str()), b.name);
        QWidget* indicator = part(window, ("browserIndicator_" + id).c_str());
        ASSERT_NE(indicator, nullptr);
        indicators.push_back(indicator->accessibleName().toStdString());
      }
    }
    EXPECT_EQ(rows, row.rows);
    EXPECT_EQ(indicators, row.indicators);
    EXPECT_EQ(shows(window, "sandboxNote"), !row.sandboxNote.empty());
    if (!row.sandboxNote.empty()) {
      EXPECT_EQ(textOf(window, "sandboxNote"), row.sandboxNote);
      EXPECT_GT(part(window, "sandboxNote")->y(), lastY) << "below the rows";
    }
    EXPECT_EQ(button("disconnectButton") != nullptr, row.disconnect);
    ASSERT_NE(button("connectButton"), nullptr);
    EXPECT_EQ(button("connectButton")->text().toStdString(), row.connectTitle);
    EXPECT_EQ(button("connectButton")->isEnabled(), row.connectEnabled);
    EXPECT_TRUE(button("connectButton")->isDefault());
    ASSERT_NE(button("checkAgainButton"), nullptr);
    EXPECT_TRUE(button("checkAgainButton")->isEnabled());
    EXPECT_FALSE(shows(window, "messageLine"));
    EXPECT_FALSE(shows(window, "errorLine"));
    expectNothingClipped(window, row.name);
    expectButtonsWhole(window, row.name);
    testing::saveScreenshot(window, QString::fromUtf8(row.name));
  }
}

// Large text settings and the longer German texts: every text whole at body
// fonts from 9 to 16 points, the width kept while the content fits.
TEST(ContentViewFontTest, EveryTextWholeAtLargeFontsInEnglishAndGerman) {
  struct Language {
    const char* name;
    QLocale locale;
  };
  const std::vector<Language> languages = {{"en", QLocale(QLocale::English, QLocale::UnitedStates)},
                                           {"de", QLocale(QLocale::German, QLocale::Germany)}};
  struct RestoreFont {
    QFont original = QApplication::font();
    ~RestoreFont() { QApplication::setFont(original); }
  } restore;
  const QFont original = restore.original;
  for (const Language& language : languages) {
    for (const int points : {9, 11, 13, 15, 16}) {
      const std::string context =
          std::string(language.name) + " at " + std::to_string(points) + " pt";
      SCOPED_TRACE(context);
      QFont body = original;
      body.setPointSize(points);
      QApplication::setFont(body);

      // The longest texts at once: every indicator, the blocked vault, both
      // lines and all three buttons.
      TempHome home;
      const Connector c = home.connector();
      tessavin::testing::writeFile(c.vaultCandidates()[0] + "/inside", "");
      connectedIn(home, c, "chrome");
      foreignIn(home, c, "edge");
      home.install(browser("firefox"));
      HelperApp app(testing::builtBundle(), [&] { return std::make_unique<HelperModel>(c); });
      app.install(language.locale);
      ContentView* window = app.openWindow();
      window->model().message = std::string("Connected. Restart your browsers to finish.");
      window->model().error = HelperError::missingHost(c.hostPath()).what();
      window->show();
      settle();
      ASSERT_TRUE(shows(*window, "disconnectButton"));

      expectNothingClipped(*window, context);
      expectButtonsWhole(*window, context);
      const QWidget* header = part(*window, "header");
      for (const char* name : {"appIcon", "title", "subtitle"}) {
        const QWidget* inner = part(*window, name);
        EXPECT_TRUE(
            header->rect().contains(QRect(inner->mapTo(header, QPoint(0, 0)), inner->size())))
            << name;
      }
      EXPECT_GE(part(*window, "footnote")->font().pointSizeF(), 8.0) << "a footnote one can read";
      if (points <= 13) {
        EXPECT_EQ(window->width(), 480) << "the width stays while the content fits";
      }
      if (points == 16) {
        testing::saveScreenshot(*window, QStringLiteral("font16-") + language.name);
        // The desktop turns dark while the window is open: it follows.
        const QPalette light = QApplication::palette();
        QApplication::setPalette(darkPalette());
        settle();  // the rebuild
        settle();  // the new content shown
        ASSERT_TRUE(shows(*window, "footnote"));
        expectNothingClipped(*window, context + ", dark");
        EXPECT_GE(contrastRatio(textColor(part(*window, "footnote")),
                                window->palette().color(QPalette::Window)),
                  4.5);
        testing::saveScreenshot(*window, QStringLiteral("font16-") + language.name + "-dark");
        QApplication::setPalette(light);
        settle();
      }
    }
  }
}

// Every browser installed, at text sizes that make the content taller than
// the screen: the window stays within the screen, the rows scroll inside
// the status box, and the header, the lines, the footnote and the buttons
// stay in view. With the five common browsers at an ordinary size nothing
// scrolls.
TEST(ContentViewScreenTest, RowsScrollWhenTheWindowWouldNotFitTheScreen) {
  struct RestoreFont {
    QFont original = QApplication::font();
    ~RestoreFont() { QApplication::setFont(original); }
  } restore;
  {
    TempHome few;
    for (const char* id : {"chrome", "edge", "brave", "chromium", "firefox"})
      few.install(browser(id));
    HelperModel model(few.connector());
    model.message = std::string("Connected. Restart your browsers to finish.");
    ContentView window(model, QIcon());
    window.show();
    settle();
    EXPECT_EQ(part<QScrollArea>(window, "browserRowsScroller"), nullptr)
        << "nothing scrolls while the window fits";
  }
  TempHome home;
  const Connector c = home.connector();
  for (const BrowserRow& each : home.browsers()) home.install(each);
  connectedIn(home, c, "chrome");
  HelperModel model(c);
  model.message = std::string("Connected. Restart your browsers to finish.");
  model.error = std::string("Could not save the manifest: Permission denied.");
  const QString last = QStringLiteral("browserRow_") +
                       QString::fromStdString(std::string(home.browsers().back().id));

  for (const int points : {18, 22}) {
    SCOPED_TRACE(std::to_string(points) + " pt");
    QFont body = restore.original;
    body.setPointSize(points);
    QApplication::setFont(body);
    ContentView window(model, QIcon());
    window.show();
    settle();
    const int room = window.screen()->availableGeometry().height();
    auto* scroller = part<QScrollArea>(window, "browserRowsScroller");
    ASSERT_NE(scroller, nullptr) << "the content is taller than the screen at this size";
    EXPECT_LE(window.height(), room);
    for (const char* name : {"header", "vaultRow", "messageLine", "errorLine", "footnote",
                             "checkAgainButton", "disconnectButton", "connectButton"}) {
      const QWidget* shown = part(window, name);
      ASSERT_NE(shown, nullptr) << name;
      EXPECT_TRUE(window.rect().contains(QRect(shown->mapTo(&window, QPoint(0, 0)), shown->size())))
          << name << " is cut off";
    }
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);
    QWidget* lastRow = window.findChild<QWidget*>(last);
    ASSERT_NE(lastRow, nullptr);
    scroller->ensureWidgetVisible(lastRow);
    const QRect lastInView(lastRow->mapTo(scroller->viewport(), QPoint(0, 0)), lastRow->size());
    EXPECT_TRUE(scroller->viewport()->rect().contains(lastInView))
        << "the last row scrolls into view";
    testing::saveScreenshot(window, QStringLiteral("rows-scroll-") + QString::number(points));
  }
}

TEST_F(ContentViewTest, IndicatorsInTheirColours) {
  connected("chrome");
  home.install(browser("edge"));
  foreign("firefox");
  ContentView& window = open();
  const QColor secondary = app::secondary(window.palette());
  ASSERT_NE(secondary, textColor(&window)) << "secondary is dimmer than the normal text";

  auto* symbol = part<CheckmarkCircle>(window, "browserIndicator_chromeSymbol");
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->color(), kSeaGreen);
  EXPECT_EQ(symbol->height(), symbol->fontMetrics().height()) << "as tall as the text";
  EXPECT_EQ(textColor(part(window, "browserIndicator_chromeText")), kSeaGreen);
  // The same dimmed grey, fitted to the status box's shade.
  EXPECT_NEAR(textColor(part(window, "browserIndicator_edge")).lightness(), secondary.lightness(),
              16);
  EXPECT_TRUE(isOrange(textColor(part(window, "browserIndicator_firefox"))));
  EXPECT_EQ(textColor(part(window, "subtitle")), secondary);
  EXPECT_EQ(textColor(part(window, "footnote")), secondary);
  EXPECT_EQ(window.palette().color(QPalette::Highlight), kSeaGreen) << "the controls' tint";

  // Indicators sit at the right end of their rows.
  for (const char* id : {"chrome", "edge", "firefox"}) {
    QWidget* row = part(window, (std::string("browserRow_") + id).c_str());
    QWidget* indicator = part(window, (std::string("browserIndicator_") + id).c_str());
    EXPECT_EQ(indicator->geometry().right(), row->rect().right()) << id;
  }
}

// The colour most of `area` of `image` has: the background under a text.
QColor commonest(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  return QColor(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                  return a.second < b.second;
                })->first);
}

// Warnings, errors and secondary texts read on the window as it is drawn,
// in a light and a dark palette: at least 4.5:1 against the pixels the
// style draws under them (inside the status box too).
TEST(ContentViewColourTest, StatusTextsReadOnTheDrawnBackgroundInLightAndDarkPalettes) {
  struct RestorePalette {
    QPalette original = QApplication::palette();
    ~RestorePalette() { QApplication::setPalette(original); }
  } restore;
  struct Scheme {
    const char* name;
    QPalette palette;
  };
  const Scheme schemes[] = {{"light", QApplication::style()->standardPalette()},
                            {"dark", darkPalette()}};
  for (const Scheme& scheme : schemes) {
    SCOPED_TRACE(scheme.name);
    QApplication::setPalette(scheme.palette);
    TempHome home;
    const Connector c = home.connector();
    tessavin::testing::writeFile(c.vaultCandidates()[0] + "/inside", "");  // blocked
    foreignIn(home, c, "edge");
    home.install(browser("firefox"));
    HelperModel model(c);
    model.error = std::string("Could not save the manifest: Permission denied.");
    ContentView window(model, QIcon());
    window.show();
    settle();
    const QImage drawn = window.grab().toImage();
    const QColor window_ = window.palette().color(QPalette::Window);
    EXPECT_EQ(commonest(drawn, window.rect()), window_) << "the palette is the one drawn";

    for (const char* name : {"vaultIndicator", "browserIndicator_edge", "browserIndicator_firefox",
                             "errorLine", "footnote", "subtitle"}) {
      QWidget* text = part(window, name);
      ASSERT_NE(text, nullptr) << name;
      const QRect area(text->mapTo(&window, QPoint(0, 0)), text->size());
      const QColor under = commonest(drawn, area);
      EXPECT_GE(contrastRatio(textColor(text), under), 4.5)
          << name << " " << textColor(text).name().toStdString() << " on "
          << under.name().toStdString();
    }
    // Still a warning's orange and an error's red.
    EXPECT_TRUE(isOrange(textColor(part(window, "vaultIndicator"))));
    const int red = textColor(part(window, "errorLine")).hslHue();
    EXPECT_TRUE(red <= 15 || red >= 345) << red;
    testing::saveScreenshot(window, QStringLiteral("colours-") + scheme.name);
  }
}

// A high-contrast desktop's palette: white on black, its dimmed texts grey.
QPalette highContrastPalette() {
  QPalette contrast;
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
      contrast.setColor(group, role, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      contrast.setColor(group, role, Qt::white);
    contrast.setColor(group, QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
  }
  contrast.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  return contrast;
}

// How far the drawn text of `area` stands out from what lies under it: the
// contrast of the pixel most unlike the background (a glyph's stem) with the
// background (the commonest pixel).
qreal drawnContrast(const QImage& image, const QRect& area, QColor* text, QColor* under) {
  *under = commonest(image, area);
  qreal best = 1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel(image.pixel(x, y));
      const qreal ratio = contrastRatio(pixel, *under);
      if (ratio > best) {
        best = ratio;
        *text = pixel;
      }
    }
  }
  return best;
}

// The dimmed texts (the subtitle, the footnote, "Not connected", the
// no-browser text) as drawn, against the pixels right under them, in the
// palette the desktop hands over (CTest runs this under the GTK theme,
// light and dark, too), Fusion's own, a dark and a high-contrast one.
TEST(ContentViewColourTest, DimmedTextsReadOnWhatIsDrawnUnderThemInEveryPalette) {
  struct RestorePalette {
    QPalette original = QApplication::palette();
    ~RestorePalette() { QApplication::setPalette(original); }
  } restore;
  struct Scheme {
    const char* name;
    QPalette palette;
  };
  // Run under the GTK theme, the toolkit must have loaded its plug-in, or
  // this would only repeat Fusion's palette.
  if (const char* plugin = std::getenv("TESSAVIN_GTK_THEME")) {
    void* loaded = ::dlopen(plugin, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr) << plugin << " is not loaded: is qt6-gtk-platformtheme installed?";
    ::dlclose(loaded);
  }
  const Scheme schemes[] = {{"the desktop's", restore.original},
                            {"Fusion's", QApplication::style()->standardPalette()},
                            {"dark", darkPalette()},
                            {"high contrast", highContrastPalette()}};
  for (const Scheme& scheme : schemes) {
    SCOPED_TRACE(scheme.name);
    QApplication::setPalette(scheme.palette);
    for (const bool anyBrowser : {true, false}) {
      TempHome home;
      const Connector c = home.connector();
      if (anyBrowser) home.install(browser("edge"));
      HelperModel model(c);
      ContentView window(model, QIcon());
      window.show();
      settle();
      const QImage drawn = window.grab().toImage();
      std::vector<const char*> names = {"subtitle", "footnote"};
      names.push_back(anyBrowser ? "browserIndicator_edge" : "noBrowserText");
      for (const char* name : names) {
        QWidget* text = part(window, name);
        ASSERT_NE(text, nullptr) << name;
        QColor ink, under;
        const qreal ratio = drawnContrast(
            drawn, QRect(text->mapTo(&window, QPoint(0, 0)), text->size()), &ink, &under);
        EXPECT_GE(ratio, 4.5) << name << " " << ink.name().toStdString() << " on "
                              << under.name().toStdString();
      }
    }
  }
}

TEST_F(ContentViewTest, VaultIndicator) {
  struct Row {
    const char* name;
    platform::Layout layout;
    std::function<void(const Connector&)> setup;
    std::string text;
    QColor color;  // invalid: the warning colour
  };
  // A directory in the vault's place cannot be read, not even by root.
  auto blocked = [](const Connector& c) {
    tessavin::testing::writeFile(c.vaultCandidates()[0] + "/inside", "");
  };
  const std::vector<Row> table = {
      {"vault-found", platform::buildLayout,
       [](const Connector& c) { tessavin::testing::writeFile(c.vaultCandidates()[1], "v"); },
       "Found", kSeaGreen},
      {"vault-blocked",
       platform::Layout::macos,
       blocked,
       "macOS blocked access. Click Check again and choose Allow.",
       {}},
      {"vault-blocked-linux",
       platform::Layout::linux,
       blocked,
       "The system refused access to the vault file. Check its permissions, then click Check "
       "again.",
       {}},
      {"vault-missing",
       platform::buildLayout,
       [](const Connector&) {},
       "Not found: open Tessavin and create a vault",
       {}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    TempHome own(row.layout);
    Connector c = own.connector();
    row.setup(c);
    own.install(browser("chrome"));
    ContentView& window = open(c);
    QWidget* indicator = part(window, "vaultIndicator");
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->accessibleName().toStdString(), row.text);
    EXPECT_EQ(textOf(window, "vaultLabel"), "Tessavin vault");
    QWidget* label = part(window, "vaultLabel");
    EXPECT_EQ(indicator->y(), label->y()) << "the name stays level with the first line";
    EXPECT_EQ(indicator->geometry().right(), part(window, "vaultRow")->rect().right());
    if (auto* warning = qobject_cast<QLabel*>(indicator)) {
      EXPECT_TRUE(isOrange(textColor(warning))) << textColor(warning).name().toStdString();
      // It uses the whole width the name leaves.
      EXPECT_LE(indicator->x(),
                label->geometry().right() + 1 + part(window, "vaultRow")->layout()->spacing())
          << "no room left empty beside the name";
      EXPECT_TRUE(warning->alignment() & Qt::AlignRight);
      EXPECT_TRUE(warning->wordWrap());
    } else {
      EXPECT_EQ(textColor(part(window, "vaultIndicatorText")), row.color);
      EXPECT_EQ(part<CheckmarkCircle>(window, "vaultIndicatorSymbol")->color(), row.color);
    }
    expectNothingClipped(window, row.name);
    testing::saveScreenshot(window, QString::fromUtf8(row.name));
  }
}

TEST_F(ContentViewTest, MessageAndErrorLines) {
  home.install(browser("chrome"));
  ContentView& window = open();
  const int withoutEither = window.height();
  QWidget* box = part(window, "statusBox");
  EXPECT_EQ(part(window, "footnote")->y(), box->geometry().bottom() + 1 + 16)
      << "the footnote follows the status box directly";

  model->message = std::string("A message <b>not markup</b>");
  model->error = std::string("An error");
  settle();
  auto* message = part<QLabel>(window, "messageLine");
  auto* error = part<QLabel>(window, "errorLine");
  ASSERT_NE(message, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(message->text().toStdString(), "A message <b>not markup</b>");
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  EXPECT_EQ(textColor(message), kSeaGreen);
  EXPECT_EQ(textColor(error), systemRed(window.palette()));
  EXPECT_LT(message->y(), error->y());
  EXPECT_LT(error->y(), part(window, "footnote")->y());
  EXPECT_GT(window.height(), withoutEither);
  testing::saveScreenshot(window, QStringLiteral("message-and-error"));
}

TEST_F(ContentViewTest, LayoutIsFixedWidthAndGrowsWithLongTexts) {
  home.install(browser("chrome"));
  ContentView& window = open();
  EXPECT_EQ(window.width(), 480);
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "sized to the content";
  QWidget* header = part(window, "header");
  EXPECT_EQ(header->geometry().topLeft(), QPoint(20, 20));
  for (const char* name : {"header", "statusBox", "footnote", "buttonRow"})
    EXPECT_EQ(part(window, name)->width(), 440) << name;
  EXPECT_EQ(part(window, "statusBox")->y(), header->geometry().bottom() + 1 + 16);
  EXPECT_EQ(part(window, "buttonRow")->geometry().bottom() + 1 + 20, window.height());
  EXPECT_EQ(part(window, "appIcon")->size(), QSize(48, 48));

  const int shortHeight = window.height();
  model->error = std::string("One short line.");
  settle();
  const int oneLine = window.height();
  std::string longError;
  for (int i = 0; i < 12; ++i)
    longError += "The file could not be saved because the volume is read only. ";
  model->error = longError;
  settle();
  EXPECT_EQ(window.width(), 480);
  EXPECT_GT(oneLine, shortHeight);
  EXPECT_GT(window.height(), oneLine + 3 * part(window, "errorLine")->fontMetrics().lineSpacing());
  expectNothingClipped(window, "long error");
  testing::saveScreenshot(window, QStringLiteral("long-error"));
}

TEST_F(ContentViewTest, TextStyles) {
  ContentView& window = open();
  const QFont body = window.font();
  const QFont title = part(window, "title")->font();
  const QFont footnote = part(window, "footnote")->font();
  EXPECT_TRUE(title.bold());
  EXPECT_NEAR(title.pointSizeF(), body.pointSizeF() * 17 / 13, 0.01);
  EXPECT_NEAR(footnote.pointSizeF(), qMax(8.0, body.pointSizeF() * 10 / 13), 0.01);
  EXPECT_FALSE(footnote.bold());
  EXPECT_EQ(textOf(window, "title"), "Tessavin Browser Helper");
  EXPECT_EQ(textOf(window, "subtitle"),
            "Lets the Tessavin extension in your browsers use your vault.");
}

TEST_F(ContentViewTest, ButtonsCallTheModel) {
  home.install(browser("chrome"));
  home.install(browser("firefox"));
  ContentView& window = open();

  button("connectButton")->click();
  settle();
  EXPECT_EQ(textOf(window, "messageLine"), "Connected. Restart your browsers to finish.");
  EXPECT_EQ(button("connectButton")->text().toStdString(), "Reconnect");

  // Check again changes the indicators only.
  ASSERT_TRUE(std::filesystem::remove(connector.manifestURL(connector.browser("firefox"))));
  button("checkAgainButton")->click();
  settle();
  EXPECT_EQ(part(window, "browserIndicator_firefox")->accessibleName().toStdString(),
            "Not connected");
  EXPECT_EQ(textOf(window, "messageLine"), "Connected. Restart your browsers to finish.");
  EXPECT_EQ(button("connectButton")->text().toStdString(), "Connect browsers");

  // Pressed from the keyboard, Disconnect goes away; the focus moves on to
  // the default button rather than to nothing.
  button("disconnectButton")->setFocus(Qt::TabFocusReason);
  button("disconnectButton")->click();
  settle();
  EXPECT_EQ(textOf(window, "messageLine"), kDisconnected);
  EXPECT_FALSE(shows(window, "disconnectButton"));
  EXPECT_EQ(window.focusWidget(), button("connectButton"));
}

TEST_F(ContentViewTest, MissingHostBecomesTheErrorLineAndDisconnectKeepsIt) {
  home.install(browser("chrome"));
  const Connector noHost({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", home / "absent/host"}},
                         platform::Bundle(home / "no-bundle"));
  ContentView& window = open(noHost);
  ASSERT_TRUE(button("connectButton")->isEnabled()) << "a missing host disables nothing";
  button("connectButton")->click();
  settle();
  EXPECT_EQ(textOf(window, "errorLine"), HelperError::missingHost(noHost.hostPath()).what());
  EXPECT_FALSE(shows(window, "messageLine"));

  // Connected by someone else meanwhile; disconnecting leaves the error.
  tessavin::testing::writeFile(noHost.manifestURL(noHost.browser("chrome")),
                               manifestData(noHost, noHost.browser("chrome")));
  button("checkAgainButton")->click();
  settle();
  button("disconnectButton")->click();
  settle();
  EXPECT_EQ(textOf(window, "messageLine"), kDisconnected);
  EXPECT_EQ(textOf(window, "errorLine"), HelperError::missingHost(noHost.hostPath()).what());
  EXPECT_LT(part(window, "messageLine")->y(), part(window, "errorLine")->y());
}

// With no button focused, Return presses the default button, and that only
// while it is enabled.
TEST_F(ContentViewTest, ReturnDoesNothingWhileTheConnectButtonIsDisabled) {
  for (const ReturnKey rule : {ReturnKey::pressesFocused, ReturnKey::pressesDefault}) {
    ContentView& window = open();
    window.setReturnKey(rule);
    if (QWidget* focused = window.focusWidget()) focused->clearFocus();
    int announced = 0;
    Subscription counting = model->changed.subscribe([&] { ++announced; });
    QTest::keyClick(&window, Qt::Key_Return);
    settle();
    EXPECT_EQ(announced, 0) << static_cast<int>(rule);
  }
}

// Real key presses on the focused control, under each desktop's rule: which
// button they press.
TEST_F(ContentViewTest, KeysPressTheButtonTheDesktopExpects) {
  using enum ReturnKey;
  struct Row {
    const char* name;
    ReturnKey rule;
    const char* focus;
    QKeyCombination key;
    const char* pressed;
  };
  const QKeyCombination ret(Qt::Key_Return), space(Qt::Key_Space);
  const QKeyCombination enter(Qt::KeypadModifier, Qt::Key_Enter);
  const Row rows[] = {
      {"focused rule: Return on Disconnect", pressesFocused, "disconnectButton", ret,
       "disconnectButton"},
      {"focused rule: Return on Check again", pressesFocused, "checkAgainButton", ret,
       "checkAgainButton"},
      {"focused rule: keypad Enter on Check again", pressesFocused, "checkAgainButton", enter,
       "checkAgainButton"},
      {"focused rule: Return on the connect button", pressesFocused, "connectButton", ret,
       "connectButton"},
      {"focused rule: Return on a selectable line", pressesFocused, "errorLine", ret,
       "connectButton"},
      {"focused rule: Space on Disconnect", pressesFocused, "disconnectButton", space,
       "disconnectButton"},
      {"default rule: Return on Disconnect", pressesDefault, "disconnectButton", ret,
       "connectButton"},
      {"default rule: Return on Check again", pressesDefault, "checkAgainButton", ret,
       "connectButton"},
      {"default rule: Space on Disconnect", pressesDefault, "disconnectButton", space,
       "disconnectButton"},
      {"F5 on Disconnect", pressesFocused, "disconnectButton", QKeyCombination(Qt::Key_F5),
       "checkAgainButton"},
      {"Ctrl+R on the connect button", pressesDefault, "connectButton",
       QKeyCombination(Qt::ControlModifier, Qt::Key_R), "checkAgainButton"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    connected("chrome");
    home.install(browser("firefox"));
    ContentView& window = open();
    window.setReturnKey(row.rule);
    model->error = std::string("An error");
    settle();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    std::map<std::string, std::unique_ptr<QSignalSpy>> clicks;
    for (const char* name : {"checkAgainButton", "disconnectButton", "connectButton"})
      clicks[name] = std::make_unique<QSignalSpy>(button(name), &QPushButton::clicked);
    part(window, row.focus)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), part(window, row.focus));
    QTest::keyClick(QApplication::focusWidget(), row.key.key(), row.key.keyboardModifiers());
    for (const auto& [name, spy] : clicks)
      EXPECT_EQ(spy->count(), name == row.pressed ? 1 : 0) << name;
    settle();
  }
}

TEST_F(ContentViewTest, DefaultButtonIsFilledAndReadable) {
  home.install(browser("chrome"));
  ContentView& window = open();
  auto* connect = part<WindowButton>(window, "connectButton");
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->fill(), kSeaGreen);
  EXPECT_GE(contrastRatio(labelColorOn(kSeaGreen), kSeaGreen), 4.5)
      << "the label reads on the fill";
  const QImage pixels = connect->grab().toImage();
  // Beside the label, at both ends.
  for (const int x : {2, pixels.width() - 3})
    EXPECT_EQ(QColor(pixels.pixel(x, pixels.height() / 2)), kSeaGreen)
        << "filled, not only framed, at " << x;

  EXPECT_FALSE(part<WindowButton>(window, "checkAgainButton")->fill().isValid())
      << "only the default button";

  // Disabled, it is drawn as any disabled button.
  TempHome empty;
  ContentView& none = open(empty.connector());
  EXPECT_FALSE(part<WindowButton>(none, "connectButton")->fill().isValid());
}

// The status box draws its frame itself, from the style's picture read as
// PNG: pixel for pixel what the style draws for a plain group box, at any
// size, in the window's palette, with a title it leaves the drawing to the
// style.
TEST_F(ContentViewTest, StatusBoxFrameIsTheStylesOwn) {
  ContentView& window = open();
  ASSERT_NE(part<FramedBox>(window, "statusBox"), nullptr);
  for (const QSize size : {QSize(480, 300), QSize(40, 24), QSize(13, 13)}) {
    FramedBox ours;
    QGroupBox stock;
    for (QGroupBox* box : {static_cast<QGroupBox*>(&ours), &stock}) {
      box->setPalette(window.palette());
      box->resize(size);
    }
    EXPECT_EQ(ours.grab().toImage(), stock.grab().toImage())
        << size.width() << "x" << size.height();
  }
  FramedBox titled;
  QGroupBox stockTitled;
  for (QGroupBox* box : {static_cast<QGroupBox*>(&titled), &stockTitled}) {
    box->setTitle(QStringLiteral("Browsers"));
    box->resize(200, 80);
  }
  EXPECT_EQ(titled.grab().toImage(), stockTitled.grab().toImage()) << "with a title";
}

// Every control that takes the focus shows it in its own pixels, and gives
// them back when the focus moves on; Tab walks them in reading order.
TEST_F(ContentViewTest, FocusRingsAndTabOrder) {
  connected("chrome");
  home.install(browser("firefox"));
  ContentView& window = open();
  model->message = std::string("A message");
  model->error = std::string("An error");
  settle();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  const std::vector<std::string> order = {"messageLine", "errorLine", "checkAgainButton",
                                          "disconnectButton", "connectButton"};
  if (QWidget* first = QApplication::focusWidget()) first->clearFocus();
  std::vector<QImage> unfocused;
  for (const std::string& name : order) {
    QWidget* control = part(window, name.c_str());
    ASSERT_NE(control, nullptr) << name;
    unfocused.push_back(control->grab().toImage());
  }
  part(window, "messageLine")->setFocus(Qt::TabFocusReason);
  std::vector<std::string> visited;
  for (std::size_t i = 0; i < order.size(); ++i) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    visited.push_back(focused->objectName().toStdString());
    if (visited.back() == order[i]) {
      EXPECT_NE(focused->grab().toImage(), unfocused[i]) << order[i] << " shows no focus";
      if (i > 0) {
        const QImage after = part(window, order[i - 1].c_str())->grab().toImage();
        EXPECT_EQ(after, unfocused[i - 1]) << order[i - 1] << " keeps its ring";
      }
    }
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  EXPECT_EQ(visited, order);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), order.front())
      << "and round again";
}

TEST_F(ContentViewTest, MessageAndErrorCanBeSelectedAndCopied) {
  home.install(browser("chrome"));
  ContentView& window = open();
  const std::string path = "/home/me/Library/Application Support/<not markup>";
  model->message = std::string("Connected.");
  model->error = "Cannot write " + path;
  settle();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const char* name : {"messageLine", "errorLine"}) {
    auto* line = part<QLabel>(window, name);
    ASSERT_NE(line, nullptr) << name;
    EXPECT_EQ(line->textFormat(), Qt::PlainText) << name;
    EXPECT_TRUE(line->textInteractionFlags().testFlags(Qt::TextSelectableByMouse |
                                                       Qt::TextSelectableByKeyboard))
        << name;
  }
  auto* error = part<QLabel>(window, "errorLine");
  error->setFocus(Qt::TabFocusReason);
  QTest::keyClick(error, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(error, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(error->selectedText().toStdString(), "Cannot write " + path);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Cannot write " + path);

  // Return still presses the default button from a selectable line.
  QTest::keyClick(error, Qt::Key_Return);
  settle();
  EXPECT_EQ(textOf(window, "messageLine"), "Connected. Restart Google Chrome to finish.");
}

// The model announces what it has stored, so the content shows each value
// as soon as it is there, from the button's own press on.
TEST_F(ContentViewTest, EveryAnnouncementShowsTheValuesJustStored) {
  home.install(browser("chrome"));
  ContentView& window = open();
  QSignalSpy rebuilt(&window, &ContentView::rebuilt);
  model->connect();  // error, message, states, notes, vault
  EXPECT_EQ(rebuilt.count(), 5);
  EXPECT_EQ(button("connectButton")->text().toStdString(), "Reconnect");
  EXPECT_EQ(textOf(window, "messageLine"), "Connected. Restart Google Chrome to finish.");

  // A press whose action replaces the content, the pressed button with it.
  button("disconnectButton")->click();
  EXPECT_EQ(textOf(window, "messageLine"),
            "Disconnected. The Tessavin extension can no longer reach your vault.");
  settle();
  EXPECT_EQ(button("connectButton")->text().toStdString(), "Connect browsers");
}

// A policy that keeps a browser from our manifest replaces its indicator
// and is named below the rows; a declared folder is a row of its own that
// never widens the window; a line that cannot be used is a note.
TEST_F(ContentViewTest, PolicyBlocksDeclaredFoldersAndTheirNotes) {
  const platform::Layout layout = home.layout();
  connected("chrome");
  const std::string folder = home / ("<b>" + std::string(120, 'd') + "</b>/NativeMessagingHosts");
  std::filesystem::create_directories(platform::parentPath(folder));
  const std::string file =
      platform::BaseFolders(layout, home.path(), home.env()).resolve(foldersFileLocation(layout));
  tessavin::testing::writeFile(file, "chromium " + folder + "\nchrome ~/x\n");
  auto files = std::make_shared<tessavin::testing::FaultyFileSystem>();
  std::string policyFile;
  if (layout == platform::Layout::linux) {
    files->redirect("/etc/opt/chrome/policies/managed", home / "etc");
    // Any name in the folder counts; the window shows it as the command
    // line does, on one line.
    tessavin::testing::writeFile(home / "etc/a\n.json", R"({"NativeMessagingBlocklist": ["*"]})");
    policyFile = "/etc/opt/chrome/policies/managed/a\\n.json";
  } else {
    files->redirect("/Library/Managed Preferences", home / "managed");
    tessavin::testing::writeFile(
        home / "managed/com.google.Chrome.plist",
        tessavin::testing::plistWith("NativeMessagingUserLevelHosts", "<false/>"));
    policyFile = "/Library/Managed Preferences/com.google.Chrome.plist";
  }
  ContentView& window = open(home.connector(files));

  EXPECT_EQ(textOf(window, "browserIndicator_chrome"), "Blocked by a policy");
  EXPECT_TRUE(isOrange(textColor(part(window, "browserIndicator_chrome"))));
  EXPECT_EQ(textOf(window, "policyNote_chrome"),
            "Google Chrome ignores the helper's manifest because " +
                std::string(layout == platform::Layout::linux
                                ? "NativeMessagingBlocklist blocks every host"
                                : "NativeMessagingUserLevelHosts is false") +
                " in " + policyFile + "; ask the administrator to " +
                (layout == platform::Layout::linux
                     ? "allow com.tessavin.pellorn in NativeMessagingAllowlist."
                     : "turn NativeMessagingUserLevelHosts on."));
  // The dimmed grey, fitted to the status box's shade.
  EXPECT_NEAR(textColor(part(window, "policyNote_chrome")).lightness(),
              app::secondary(window.palette()).lightness(), 16);

  auto* name = part<ElidedLabel>(window, "browserName_folder-1");
  ASSERT_NE(name, nullptr);
  // The home as "~", and the start left out: the folder's own name stays.
  const std::string shownFolder = "~" + folder.substr(home.path().size());
  EXPECT_EQ(name->fullText().toStdString(), shownFolder);
  // What the tool tip shows: its text, as markup when it looks like some.
  QTextDocument tip;
  tip.setHtml(name->toolTip());
  EXPECT_EQ(
      (Qt::mightBeRichText(name->toolTip()) ? tip.toPlainText() : name->toolTip()).toStdString(),
      shownFolder);
  EXPECT_EQ(name->accessibleName().toStdString(), shownFolder);
  EXPECT_NE(name->text(), name->fullText());
  EXPECT_TRUE(name->text().startsWith(QStringLiteral("…"))) << name->text().toStdString();
  EXPECT_TRUE(name->text().endsWith(QStringLiteral("/NativeMessagingHosts")))
      << name->text().toStdString();
  EXPECT_EQ(textOf(window, "browserIndicator_folder-1"), "Not connected");
  EXPECT_EQ(window.width(), ContentView::kWidth);
  QWidget* indicator = part(window, "browserIndicator_folder-1");
  EXPECT_TRUE(
      window.rect().contains(QRect(indicator->mapTo(&window, QPoint(0, 0)), indicator->size())));

  EXPECT_EQ(textOf(window, "foldersNote_2"),
            "Line 2 of " + file + ": the line does not begin with chromium or firefox");
}

TEST_F(ContentViewTest, AccessibleNames) {
  connected("chrome");
  ContentView& window = open();
  for (const char* name :
       {"appIcon", "vaultRow", "vaultIndicator", "browserRow_chrome", "browserIndicator_chrome",
        "checkAgainButton", "disconnectButton", "connectButton", "footnote"}) {
    QWidget* widget = part(window, name);
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_FALSE(widget->accessibleName().isEmpty()) << name;
  }
  EXPECT_EQ(part(window, "browserIndicator_chrome")->accessibleName().toStdString(), "Connected");
  EXPECT_EQ(part(window, "disconnectButton")->accessibleName().toStdString(), "Disconnect");
}

// The homes the window must fit a screen with: the most rows and notes a
// user may have, notes alone, rows alone.
struct ScreenHome {
  const char* name;
  bool rows, notes;
};
constexpr ScreenHome kScreenHomes[] = {
    {"crowded", true, true}, {"notes only", false, true}, {"rows only", true, false}};

// Sets up `home` as `shape` says, and answers the connector over it.
Connector crowd(const TempHome& home, const ScreenHome& shape,
                const std::shared_ptr<tessavin::testing::FaultyFileSystem>& files) {
  const Connector plain = home.connector(files);
  if (shape.rows) {
    for (const BrowserRow& each : home.browsers()) home.install(each);
    connectedIn(home, plain, "chrome");
  }
  if (shape.notes && home.layout() == platform::Layout::linux) {
    for (const char* sandbox :
         {"snap/chromium", ".var/app/org.chromium.Chromium", ".var/app/com.google.Chrome",
          ".var/app/com.brave.Browser", ".var/app/com.microsoft.Edge",
          ".var/app/io.github.ungoogled_software.ungoogled_chromium"})
      std::filesystem::create_directories(home / sandbox);
    files->redirect("/etc/opt/chrome/policies/managed", home / "etc");
    tessavin::testing::writeFile(home / "etc/block.json", R"({"NativeMessagingBlocklist": ["*"]})");
  }
  if (shape.notes) {
    const platform::Layout layout = home.layout();
    tessavin::testing::writeFile(
        platform::BaseFolders(layout, home.path(), home.env()).resolve(foldersFileLocation(layout)),
        "opera /a\nvivaldi /b\nchromium\nyandex /d\n");
  }
  return home.connector(files);
}

// The height `part` needs at its width.
int neededHeight(const QWidget* part) {
  return part->hasHeightForWidth() ? part->heightForWidth(part->width())
                                   : part->sizeHint().height();
}

// Whether `part` lies wholly inside `frame`.
bool inside(const QWidget& frame, const QWidget* part) {
  return frame.rect().contains(QRect(part->mapTo(&frame, QPoint(0, 0)), part->size()));
}

// On whatever screen the test runs (ctest runs it again on a 1366x768 one
// at 96 and at 144 dpi): the window fits, with the header, the vault, the
// lines and the buttons in view, and at least three rows of the list (all
// of them when fewer), with the notes scrolling among them.
TEST(ContentViewScreenFitTest, EveryHomeFitsTheScreenWithThreeRowsInView) {
  const QScreen* screen = QApplication::primaryScreen();
  const int dpi = qRound(96 * screen->devicePixelRatio());
  // In pixels: a 1366-pixel width at 1.5 is 910.67 units, which the
  // toolkit rounds up.
  const auto pixels = [&](int units) {
    return static_cast<int>(units * screen->devicePixelRatio());
  };
  std::cout << "screen " << pixels(screen->geometry().width()) << "x"
            << pixels(screen->geometry().height()) << " at " << dpi << " dpi\n";
  for (const ScreenHome& shape : kScreenHomes) {
    SCOPED_TRACE(shape.name);
    TempHome home;
    auto files = std::make_shared<tessavin::testing::FaultyFileSystem>();
    HelperModel model(crowd(home, shape, files));
    model.message = std::string("Connected. Restart your browsers to finish.");
    model.error = std::string("Could not save the manifest for Vivaldi: Permission denied.");
    ContentView window(model, QIcon());
    window.show();
    settle();

    EXPECT_LE(window.frameGeometry().height(), window.screen()->availableGeometry().height());
    for (const char* name : {"header", "vaultRow", "messageLine", "errorLine", "footnote",
                             "checkAgainButton", "connectButton"}) {
      const QWidget* shown = part(window, name);
      ASSERT_NE(shown, nullptr) << name;
      EXPECT_TRUE(inside(window, shown)) << name << " is cut off";
    }
    const QWidget* vault = part(window, "vaultRow");
    EXPECT_GE(vault->height(), neededHeight(vault)) << "the vault line is squeezed";
    const auto* scroller = part<QScrollArea>(window, "browserRowsScroller");
    if (scroller != nullptr) {
      EXPECT_TRUE(inside(window, scroller->viewport()));
    }
    const QWidget* frame = scroller != nullptr ? scroller->viewport() : &window;
    const std::vector<BrowserRow>& browsers = home.browsers();
    const std::size_t rows = shape.rows ? browsers.size() : 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(rows, 3); ++i) {
      const QString id = QStringLiteral("browserRow_") + QString::fromUtf8(browsers[i].id);
      const QWidget* row = window.findChild<QWidget*>(id);
      ASSERT_NE(row, nullptr) << id.toStdString();
      EXPECT_TRUE(inside(*frame, row)) << id.toStdString() << " is not in view";
      EXPECT_GE(row->height(), neededHeight(row)) << id.toStdString() << " is squeezed";
    }
    if (!shape.rows) {
      ASSERT_TRUE(shows(window, "noBrowserText"));
      EXPECT_TRUE(inside(*frame, part(window, "noBrowserText")));
    }
    testing::saveScreenshot(window, QStringLiteral("fit-") +
                                        QString::fromUtf8(shape.name).replace(' ', '-') +
                                        QStringLiteral("-") + QString::number(dpi));
  }
}

// The list that scrolls is a stop of Tab, after the vault and before the
// lines and buttons, shows that it has the focus, and the keys scroll it
// to its last line, a note or the last row, and back.
TEST(ContentViewScreenFitTest, KeysScrollTheListToItsLastRow) {
  for (const ScreenHome& shape : {kScreenHomes[0], kScreenHomes[2]}) {
    SCOPED_TRACE(shape.name);
    TempHome home;
    auto files = std::make_shared<tessavin::testing::FaultyFileSystem>();
    HelperModel model(crowd(home, shape, files));
    ContentView window(model, QIcon());
    window.show();
    settle();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QString last =
        QStringLiteral("browserRow_") + QString::fromUtf8(home.browsers().back().id);
    const QWidget* lastRow = window.findChild<QWidget*>(last);
    ASSERT_NE(lastRow, nullptr);
    auto* scroller = part<QScrollArea>(window, "browserRowsScroller");
    if (scroller == nullptr) {
      ASSERT_FALSE(shape.notes) << "the crowded home fits this screen unscrolled";
      EXPECT_TRUE(inside(window, lastRow)) << "every row in view";
      continue;
    }
    QScrollBar* bar = scroller->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    const QImage unfocused = scroller->grab().toImage();
    ASSERT_EQ(QApplication::focusWidget(), part(window, "connectButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), scroller) << "Tab reaches the list";
    EXPECT_NE(scroller->grab().toImage(), unfocused) << "the list shows no focus";

    QTest::keyClick(scroller, Qt::Key_Down);
    EXPECT_GT(bar->value(), 0) << "Down";
    QTest::keyClick(scroller, Qt::Key_PageDown);
    const int paged = bar->value();
    EXPECT_GE(paged, std::min(bar->maximum(), bar->pageStep())) << "Page Down";
    QTest::keyClick(scroller, Qt::Key_PageUp);
    EXPECT_LT(bar->value(), paged) << "Page Up";
    QTest::keyClick(scroller, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum()) << "End";
    const QLayout* lines = scroller->widget()->layout();
    const QWidget* lastLine = lines->itemAt(lines->count() - 1)->widget();
    EXPECT_TRUE(inside(*scroller->viewport(), shape.notes ? lastLine : lastRow))
        << "the last line is in view";
    QTest::keyClick(scroller, Qt::Key_Up);
    EXPECT_LT(bar->value(), bar->maximum()) << "Up";
    QTest::keyClick(scroller, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0) << "Home";

    // Looking again keeps the list where it was, and its focus.
    QTest::keyClick(scroller, Qt::Key_End);
    QTest::keyClick(scroller, Qt::Key_F5);
    settle();
    scroller = part<QScrollArea>(window, "browserRowsScroller");
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), scroller);
    EXPECT_EQ(scroller->verticalScrollBar()->value(), scroller->verticalScrollBar()->maximum())
        << "Check again scrolled the list back";

    QTest::keyClick(scroller, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), part(window, "checkAgainButton"))
        << "the buttons come after the list";
  }
}

// What assistive technologies read: the status box and its list by name,
// each row as an item of the list with its browser and state, and each
// button's tool tip in the window's language.
TEST_F(ContentViewTest, AssistiveTechnologiesReadTheListAndItsRows) {
  connected("chrome");
  home.install(browser("firefox"));
  ContentView& window = open();
  const auto read = [&](const char* name, QAccessible::Text text) {
    QWidget* widget = window.findChild<QWidget*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    QAccessibleInterface* seen = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return seen != nullptr ? seen->text(text).toStdString() : std::string("<none>");
  };
  const auto role = [&](const char* name) {
    QAccessibleInterface* seen =
        QAccessible::queryAccessibleInterface(window.findChild<QWidget*>(QString::fromUtf8(name)));
    return seen != nullptr ? seen->role() : QAccessible::NoRole;
  };
  EXPECT_EQ(read("statusBox", QAccessible::Name), "Status");
  EXPECT_EQ(read("statusList", QAccessible::Name), "Browsers and notes");
  EXPECT_EQ(role("statusList"), QAccessible::List);
  for (const auto& [id, name, state] :
       {std::tuple{"browserRow_chrome", "Google Chrome", "Connected"},
        std::tuple{"browserRow_firefox", "Firefox", "Not connected"}}) {
    EXPECT_EQ(role(id), QAccessible::ListItem) << id;
    EXPECT_EQ(read(id, QAccessible::Name), name);
    EXPECT_EQ(read(id, QAccessible::Description), state);
  }
  for (const char* name : {"checkAgainButton", "disconnectButton", "connectButton"})
    EXPECT_FALSE(button(name)->toolTip().isEmpty()) << name;
  EXPECT_EQ(button("checkAgainButton")->toolTip().toStdString(),
            "Looks again for the vault, the browsers and their manifests.");
}

}  // namespace
}  // namespace tessavin::app
