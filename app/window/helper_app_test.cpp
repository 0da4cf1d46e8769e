#include "app/window/helper_app.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>
#include <filesystem>
#include <memory>
#include <regex>

#include "app/model/window_content.h"
#include "app/window/content_view.h"
#include "app/window/controls.h"
#include "app/window/symbols.h"
#include "connector/manifest.h"
#include "testing/temp_home.h"
#include "window_testing.h"

namespace tessavin::app {
namespace {

using tessavin::testing::browser;
using tessavin::testing::TempHome;
using testing::part;
using testing::settle;
using testing::textOf;

class HelperAppTest : public ::testing::Test {
 protected:
  HelperApp::ModelFactory counting() {
    return [this] {
      ++modelsMade;
      return std::make_unique<HelperModel>(home.connector());
    };
  }

  TempHome home;
  int modelsMade = 0;
};

TEST_F(HelperAppTest, OneModelMadeWithTheFirstWindowAndSharedByAll) {
  home.install(browser("chrome"));
  HelperApp app(testing::builtBundle(), counting());
  app.install(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_FALSE(app.hasModel());
  EXPECT_EQ(modelsMade, 0) << "no model before a window is built";

  ContentView* first = app.openWindow();
  first->show();
  EXPECT_EQ(modelsMade, 1);

  auto* newWindow = first->findChild<QAction*>(QStringLiteral("newWindowAction"));
  ASSERT_NE(newWindow, nullptr);
  EXPECT_EQ(newWindow->shortcut(), QKeySequence(QKeySequence::New));
  EXPECT_EQ(newWindow->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  ASSERT_TRUE(QTest::qWaitForWindowActive(first));
  EXPECT_EQ(QApplication::focusWidget(), first->findChild<QPushButton*>("connectButton"))
      << "a window starts on its default button";
  first->model().message = std::string("A message line above the buttons");
  settle();
  QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(app.windows().size(), 2);
  ContentView* second = app.windows().back();
  EXPECT_EQ(modelsMade, 1) << "no second model, connector or repair";
  EXPECT_EQ(&second->model(), &first->model());
  ASSERT_TRUE(QTest::qWaitForWindowActive(second));
  EXPECT_EQ(QApplication::focusWidget(), second->findChild<QPushButton*>("connectButton"))
      << "the new window starts on its default button, not on the message line";

  // An action in one window shows in the other.
  first->findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
  settle();
  EXPECT_EQ(textOf(*second, "messageLine"), "Connected. Restart Google Chrome to finish.");
  EXPECT_EQ(second->findChild<QPushButton*>(QStringLiteral("connectButton"))->text().toStdString(),
            "Reconnect");

  // Closing a window leaves the others and the model.
  first->close();
  settle();
  EXPECT_EQ(app.windows().size(), 1);
  EXPECT_TRUE(app.hasModel());
}

TEST_F(HelperAppTest, CloseClosesTheFocusedWindowAndQuitClosesAll) {
  HelperApp app(testing::builtBundle(), counting());
  app.install(QLocale(QLocale::English, QLocale::UnitedStates));
  ContentView* first = app.openWindow();
  ContentView* second = app.openWindow();
  first->show();
  second->show();
  struct Row {
    const char* name;
    QKeySequence::StandardKey key;
    QKeySequence letter;
  };
  for (const Row& row :
       {Row{"newWindowAction", QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N)},
        Row{"closeWindowAction", QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)},
        Row{"quitAction", QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)}}) {
    auto* action = first->findChild<QAction*>(QString::fromUtf8(row.name));
    ASSERT_NE(action, nullptr) << row.name;
    EXPECT_TRUE(action->shortcuts().contains(row.letter)) << row.name;
    for (const QKeySequence& platforms : QKeySequence::keyBindings(row.key))
      EXPECT_TRUE(action->shortcuts().contains(platforms)) << row.name;
    EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut) << row.name;
  }

  second->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(second));
  QTest::keyClick(second, Qt::Key_W, Qt::ControlModifier);
  settle();
  ASSERT_EQ(app.windows().size(), 1) << "only the focused window closes";
  EXPECT_EQ(app.windows().front(), first);

  ContentView* third = app.openWindow();
  third->show();
  first->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(first));
  QTest::keyClick(first, Qt::Key_Q, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(app.windows().isEmpty()) << "quitting closes every window";
}

// What another start asks of the running app: its window in front, not
// minimised, and active; nothing to bring once every window is closed.
TEST_F(HelperAppTest, BringForwardRestoresAndActivatesTheNewestWindow) {
  HelperApp app(testing::builtBundle(), counting());
  EXPECT_FALSE(app.bringForward()) << "no window yet";
  ContentView* first = app.openWindow();
  ContentView* second = app.openWindow();
  first->show();
  second->show();
  second->showMinimized();
  settle();
  EXPECT_TRUE(app.bringForward());
  settle();
  EXPECT_FALSE(second->isMinimized());
  EXPECT_TRUE(QTest::qWaitForWindowActive(second));
  first->close();
  second->close();
  settle();
  EXPECT_FALSE(app.bringForward()) << "every window closed";
}

TEST_F(HelperAppTest, NoMaximiseOnTheFixedWidthWindow) {
  HelperApp app(testing::builtBundle(), counting());
  ContentView* window = app.openWindow();
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  for (const Qt::WindowType kept :
       {Qt::WindowTitleHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint})
    EXPECT_TRUE(flags.testFlag(kept)) << kept;
  delete window;
}

TEST_F(HelperAppTest, WindowsCarryTitleIconAndEndTheAppWhenTheLastCloses) {
  HelperApp app(testing::builtBundle(), counting());
  app.install(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
  ContentView* window = app.openWindow();
  EXPECT_EQ(window->windowTitle().toStdString(), "Tessavin Browser Helper");
  EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));

  ASSERT_FALSE(app.icon().isNull()) << "the bundle ships the icon";
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  EXPECT_FALSE(window->windowIcon().isNull());
  for (int side : {16, 32, 48, 128})
    EXPECT_EQ(app.icon().pixmap(QSize(side, side)).size(), QSize(side, side)) << side;
  // The big files serve file managers only; the window takes up to 128.
  EXPECT_EQ(app.icon().pixmap(QSize(512, 512)).size(), QSize(128, 128));
  auto* image = part<IconImage>(*window, "appIcon");
  window->show();
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->icon().isNull());
  EXPECT_EQ(image->size(), QSize(48, 48));
}

// At title-bar sizes the keyhole must stand apart from the page: down the
// middle, white page, then the dark keyhole, then white page again.
TEST(SmallIconTest, KeyholeStandsApartFromThePage) {
  for (const int side : {16, 24, 32}) {
    const QImage icon(HelperApp::iconsFolder(testing::builtBundle()) +
                      QStringLiteral("/tessavin-browser-helper-%1.png").arg(side));
    ASSERT_EQ(icon.size(), QSize(side, side)) << side;
    std::string column;  // w: white, k: keyhole-dark, -: anything else
    for (int y = 0; y < side; ++y) {
      const QColor colour = icon.pixelColor(side / 2, y);
      const char kind = colour == QColor(Qt::white)             ? 'w'
                        : contrastRatio(colour, Qt::white) >= 3 ? 'k'
                                                                : '-';
      if (column.empty() || column.back() != kind) column += kind;
    }
    EXPECT_TRUE(std::regex_search(column, std::regex("w-?k-?w"))) << side << ": " << column;
  }
}

TEST_F(HelperAppTest, FixedTextsFollowTheLocaleAndDataTextsStayAsTheyAre) {
  home.install(browser("chrome"));
  {
    HelperApp app(testing::builtBundle(), counting());
    app.install(QLocale(QLocale::German, QLocale::Germany));
    ContentView* window = app.openWindow();
    window->show();
    EXPECT_EQ(textOf(*window, "vaultLabel"), "Tessavin-Tresor");
    EXPECT_EQ(
        window->findChild<QPushButton*>(QStringLiteral("checkAgainButton"))->text().toStdString(),
        "Erneut pr\xC3\xBC"
        "fen");
    EXPECT_EQ(part(*window, "browserIndicator_chrome")->accessibleName().toStdString(),
              "Nicht verbunden");
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("newWindowAction"))->text().toStdString(),
              "Neues Fenster");
    EXPECT_EQ(textOf(*window, "browserName_chrome"), "Google Chrome")
        << "browser names are never translated";
    window->model().disconnect();
    settle();
    EXPECT_EQ(textOf(*window, "messageLine"),
              "Getrennt. Die Tessavin-Erweiterung kann Ihren Tresor nicht mehr erreichen.")
        << "the model's sentences follow the locale";
    testing::saveScreenshot(*window, QStringLiteral("german"));
  }
  // Without a translation for the locale, the English texts are shown.
  HelperApp app(testing::builtBundle(), counting());
  app.install(QLocale(QLocale::French, QLocale::France));
  ContentView* window = app.openWindow();
  EXPECT_EQ(textOf(*window, "vaultLabel"), "Tessavin vault");
}

struct CatalogueEntry {
  QString source, translation;
  bool finished;
};

std::vector<CatalogueEntry> germanCatalogue() {
  QFile file(QStringLiteral(TESSAVIN_GERMAN_CATALOGUE));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  std::vector<CatalogueEntry> entries;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
      entries.push_back({xml.readElementText(), {}, true});
    } else if (xml.isStartElement() && xml.name() == QLatin1String("translation") &&
               !entries.empty()) {
      entries.back().finished = xml.attributes().value(QLatin1String("type")).isEmpty();
      entries.back().translation = xml.readElementText();
    }
  }
  return entries;
}

// Under German no fixed English text shows: the catalogue translates every
// text of the window, of the model and of the connector's sentences, and a
// window showing a message and an error from each shows none of the
// English ones, only the system's reason in the system's own words.
TEST_F(HelperAppTest, UnderGermanNoFixedEnglishTextShows) {
  const std::vector<CatalogueEntry> catalogue = germanCatalogue();
  QStringList sources;
  for (const CatalogueEntry& entry : catalogue) {
    EXPECT_TRUE(entry.finished && !entry.translation.isEmpty()) << entry.source.toStdString();
    sources.append(entry.source);
  }
  std::vector<const char*> frames(sentences::kAll.begin(), sentences::kAll.end());
  frames.insert(frames.end(), sentences::kModel.begin(), sentences::kModel.end());
  frames.insert(frames.end(), sentences::kWindow.begin(), sentences::kWindow.end());
  for (const char* frame : frames)
    EXPECT_TRUE(sources.contains(QString::fromUtf8(frame))) << "not in the catalogue: " << frame;

  home.install(browser("chrome"));
  home.install(browser("edge"));
  // A sandboxed install, where the layout knows one: its note too.
  std::filesystem::create_directories(home / "snap/chromium");
  const Connector noHost({{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", home / "absent/host"}},
                         platform::Bundle(home / "no-bundle"));
  tessavin::testing::writeFile(noHost.manifestURL(noHost.browser("chrome")),
                               manifestData(home.connector(), home.connector().browser("chrome")));
  HelperApp app(testing::builtBundle(), [&] { return std::make_unique<HelperModel>(noHost); });
  app.install(QLocale(QLocale::German, QLocale::Germany));
  ContentView* window = app.openWindow();
  window->model().disconnect();
  window->model().connect();
  window->show();
  settle();
  ASSERT_TRUE(testing::shows(*window, "messageLine"));
  ASSERT_TRUE(testing::shows(*window, "errorLine"));
  if (noHost.layout() == platform::Layout::linux) {
    ASSERT_TRUE(testing::shows(*window, "sandboxNote"));
  }

  // What the catalogue would have replaced: whole short texts, and the
  // fixed stretches between the places of a sentence's data.
  std::vector<QString> english;
  for (const CatalogueEntry& entry : catalogue) {
    if (entry.translation == entry.source) continue;  // a name, the same in both
    for (const QString& stretch : entry.source.split(QRegularExpression(QStringLiteral("%[1-9]"))))
      if (stretch.size() >= 12 || stretch == entry.source) english.push_back(stretch);
  }
  QStringList shown;
  for (const QLabel* label : window->findChildren<QLabel*>())
    if (label->isVisibleTo(window)) shown.append(label->text());
  for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
    if (button->isVisibleTo(window)) shown.append({button->text(), button->toolTip()});
  // What assistive technologies read of the parts without a text of their own.
  for (const QWidget* part : window->findChildren<QWidget*>())
    if (part->isVisibleTo(window) && qobject_cast<const QLabel*>(part) == nullptr)
      shown.append(part->accessibleName());
  for (const QString& text : shown) {
    for (const QString& stretch : english) {
      const bool found = stretch.size() >= 12 ? text.contains(stretch) : text == stretch;
      EXPECT_FALSE(found) << "English under German: \"" << stretch.toStdString() << "\" in \""
                          << text.toStdString() << "\"";
    }
  }
  testing::saveScreenshot(*window, QStringLiteral("german-sentences"));
}

// Only the macOS layout speaks of the Mac and of an "Allow" prompt.
TEST_F(HelperAppTest, MacWordingOnlyInTheMacosLayoutInBothLanguages) {
  struct Row {
    const char* name;
    QLocale locale;
    platform::Layout layout;
    std::string footnoteStart, blocked;
  };
  const QLocale english(QLocale::English, QLocale::UnitedStates),
      german(QLocale::German, QLocale::Germany);
  const Row rows[] = {
      {"english, macos", english, platform::Layout::macos, "Your vault never leaves this Mac. ",
       "macOS blocked access. Click Check again and choose Allow."},
      {"english, linux", english, platform::Layout::linux,
       "Your vault never leaves this computer. ",
       "The system refused access to the vault file. Check its permissions, then click Check "
       "again."},
      {"german, macos", german, platform::Layout::macos,
       "Ihr Tresor verl\xC3\xA4sst diesen Mac nie. ",
       "macOS hat den Zugriff blockiert. Klicken Sie auf \xE2\x80\x9E"
       "Erneut pr\xC3\xBC"
       "fen\xE2\x80\x9C und "
       "w\xC3\xA4hlen Sie \xE2\x80\x9E"
       "Erlauben\xE2\x80\x9C."},
      {"german, linux", german, platform::Layout::linux,
       "Ihr Tresor verl\xC3\xA4sst diesen Computer nie. ",
       "Das System hat den Zugriff auf die Tresordatei verweigert. Pr\xC3\xBC"
       "fen Sie ihre Berechtigungen und "
       "klicken Sie dann auf \xE2\x80\x9E"
       "Erneut pr\xC3\xBC"
       "fen\xE2\x80\x9C."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HelperApp app(testing::builtBundle(), counting());
    app.install(row.locale);
    TempHome own(row.layout);
    Connector c = own.connector();
    tessavin::testing::writeFile(c.vaultCandidates()[0] + "/inside",
                                 "");  // a folder cannot be read
    own.install(browser("chrome"));
    HelperModel model(c);
    ContentView view(model, QIcon());
    EXPECT_EQ(textOf(view, "footnote").rfind(row.footnoteStart, 0), 0u) << textOf(view, "footnote");
    EXPECT_EQ(part(view, "vaultIndicator")->accessibleName().toStdString(), row.blocked);
  }
}

}  // namespace
}  // namespace tessavin::app
