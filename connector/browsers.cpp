#include "connector/browsers.h"

#include "connector/platform/files.h"
#include "connector/sentence.h"

namespace tessavin {

namespace {

using platform::Base;
using platform::Location;

constexpr auto chromium = BrowserKind::chromium;
constexpr auto firefox = BrowserKind::firefox;
constexpr auto always = Listing::always;
constexpr auto whenInstalled = Listing::whenInstalled;
constexpr auto A = Base::appSupport;
constexpr auto CH = Base::chromiumConfig;
constexpr auto home = Base::home;
constexpr BrowserPlace none = {};

// Opera, Opera GX and Opera Air read Chrome's manifests (Opera's extension
// documentation sends hosts to Chrome's folders: the user's on a Mac, the
// system's on Linux), so their own folders mean Chrome's manifest is
// wanted.
constexpr Location kChromeMacos[] = {{A, "com.operasoftware.Opera"},
                                     {A, "com.operasoftware.OperaGX"},
                                     {A, "com.operasoftware.OperaAir"}};
constexpr Location kChromeLinux[] = {{CH, "opera"}};
// Brave on a Mac reads user manifests from Google Chrome's folder alone (it
// points its user folder there at every start, and makes it), and Arc is
// known to read them only there too; the folder each is known by is written
// as well.
constexpr Location kChromeUserFolderMacos[] = {{A, "Google/Chrome/NativeMessagingHosts"}};

constexpr Location kDiaMoreFolders[] = {{A, "Dia/NativeMessagingHosts"}};

// Glide keeps its profiles in the config folder, or in ~/.glide where that
// older folder exists; it reads user manifests from ~/.glide-browser.
constexpr Location kGlideLinux[] = {{home, ".glide/glide"}, {home, ".glide-browser"}};

// Thorium's patches rename its policy templates, not the folder its
// policies are read from: Chromium's, before the one its name suggests.
constexpr std::string_view kThoriumPolicies[] = {"/etc/thorium/policies/managed"};

// A fresh Firefox on a Mac keeps its profiles in its own folder and may
// never make Mozilla's, and Zen keeps its profiles in its own folder; both
// read manifests from Mozilla's folder alone.
constexpr Location kFirefoxMacos[] = {{A, "Firefox"}, {A, "zen"}};
// Firefox makes a new profile folder in the config folder and older ones in
// ~/.mozilla, but reads user manifests from ~/.mozilla alone, whichever it
// uses; so does Zen. As a Snap it keeps its profiles inside the Snap and
// reaches hosts through the desktop portal, which reads the home's own
// ~/.mozilla, with nothing to set up. As a Flatpak it reaches no host until
// the user has done three things: installed the native-messaging proxy
// (xdg-native-messaging-proxy) outside the sandbox, let Firefox talk to it
// (flatpak override --user --talk-name=org.freedesktop.NativeMessagingProxy
// org.mozilla.firefox), and set widget.use-xdg-desktop-portal.native-
// messaging-proxy to the integer 1 or 2 in about:config (older versions
// read widget.use-xdg-desktop-portal.native-messaging); the proxy then
// reads ~/.mozilla too. Its folder means installed all the same, so that
// the manifest is in place once the user has done them. Nothing is ever
// written inside a sandbox.
constexpr Location kFirefoxLinux[] = {
    {Base::configHome, "mozilla"},
    {home, "snap/firefox/common/.mozilla"},
    {home, ".var/app/org.mozilla.firefox/.mozilla"},
    {home, ".zen"},
    // Zen keeps new profiles in the config folder since 1.18.6b (its
    // release notes); it still reads user manifests from ~/.mozilla.
    {Base::configHome, "zen"},
    {home, ".var/app/app.zen_browser.zen"},
};

// A fresh LibreWolf keeps its profiles in the config folder, as Firefox
// does since 147; it reads user manifests from ~/.librewolf all the same.
constexpr Location kLibreWolfLinux[] = {{Base::configHome, "librewolf/librewolf"}};

// Chromium-family browsers keep everything in a folder of their own, under
// Application Support on a Mac and under the family's config folder on
// Linux, and read manifests from the NativeMessagingHosts folder inside it.
// Firefox's relatives on Linux use a folder in the home and read
// native-messaging-hosts inside it. Sandboxed Chromium-family installs
// cannot start a program outside their sandbox, so they have no row (see
// kSandboxes).
// clang-format off
constexpr BrowserRow kTable[] = {
    {"chrome", "Google Chrome", chromium, always,
     {{A, "Google/Chrome"}, kChromeMacos, {}, "com.google.Chrome"},
     {{CH, "google-chrome"}, kChromeLinux, {}, "/etc/opt/chrome/policies/managed"}},
    {"edge", "Microsoft Edge", chromium, always,
     {{A, "Microsoft Edge"}, {}, {}, "com.microsoft.Edge"},
     {{CH, "microsoft-edge"}, {}, {}, "/etc/opt/edge/policies/managed"}},
    {"brave", "Brave", chromium, always,
     {{A, "BraveSoftware/Brave-Browser"}, {}, {}, "com.brave.Browser", {}, kChromeUserFolderMacos},
     {{CH, "BraveSoftware/Brave-Browser"}, {}, {}, "/etc/brave/policies/managed"}},
    {"chromium", "Chromium", chromium, always,
     {{A, "Chromium"}, {}, {}, "org.chromium.Chromium"},
     {{CH, "chromium"}, {}, {}, "/etc/chromium/policies/managed"}},
    {"firefox", "Firefox", firefox, always,
     {{A, "Mozilla"}, kFirefoxMacos},
     {{home, ".mozilla"}, kFirefoxLinux, {home, ".mozilla/native-messaging-hosts"}}},
    {"chrome-beta", "Google Chrome Beta", chromium, whenInstalled,
     {{A, "Google/Chrome Beta"}, {}, {}, "com.google.Chrome"},
     {{CH, "google-chrome-beta"}, {}, {}, "/etc/opt/chrome/policies/managed"}},
    {"chrome-dev", "Google Chrome Dev", chromium, whenInstalled,
     {{A, "Google/Chrome Dev"}, {}, {}, "com.google.Chrome"},
     {{CH, "google-chrome-unstable"}, {}, {}, "/etc/opt/chrome/policies/managed"}},
    {"chrome-canary", "Google Chrome Canary", chromium, whenInstalled,
     {{A, "Google/Chrome Canary"}, {}, {}, "com.google.Chrome"},
     {{CH, "google-chrome-canary"}, {}, {}, "/etc/opt/chrome/policies/managed"}},
    {"edge-beta", "Microsoft Edge Beta", chromium, whenInstalled,
     {{A, "Microsoft Edge Beta"}, {}, {}, "com.microsoft.Edge"},
     {{CH, "microsoft-edge-beta"}, {}, {}, "/etc/opt/edge/policies/managed"}},
    {"edge-dev", "Microsoft Edge Dev", chromium, whenInstalled,
     {{A, "Microsoft Edge Dev"}, {}, {}, "com.microsoft.Edge"},
     {{CH, "microsoft-edge-dev"}, {}, {}, "/etc/opt/edge/policies/managed"}},
    {"edge-canary", "Microsoft Edge Canary", chromium, whenInstalled,
     {{A, "Microsoft Edge Canary"}, {}, {}, "com.microsoft.Edge"},
     none},
    {"brave-beta", "Brave Beta", chromium, whenInstalled,
     {{A, "BraveSoftware/Brave-Browser-Beta"}, {}, {}, "com.brave.Browser.beta", {}, kChromeUserFolderMacos},
     {{CH, "BraveSoftware/Brave-Browser-Beta"}, {}, {}, "/etc/brave/policies/managed"}},
    {"brave-nightly", "Brave Nightly", chromium, whenInstalled,
     {{A, "BraveSoftware/Brave-Browser-Nightly"}, {}, {}, "com.brave.Browser.nightly", {}, kChromeUserFolderMacos},
     {{CH, "BraveSoftware/Brave-Browser-Nightly"}, {}, {}, "/etc/brave/policies/managed"}},
    {"vivaldi", "Vivaldi", chromium, whenInstalled,
     {{A, "Vivaldi"}, {}, {}, "com.vivaldi.Vivaldi"},
     {{CH, "vivaldi"}, {}, {}, "/etc/vivaldi/policies/managed"}},
    {"librewolf", "LibreWolf", firefox, whenInstalled,
     {{A, "LibreWolf"}},
     {{home, ".librewolf"}, kLibreWolfLinux, {home, ".librewolf/native-messaging-hosts"}}},
    {"waterfox", "Waterfox", firefox, whenInstalled,
     {{A, "Waterfox"}},
     {{home, ".waterfox"}, {}, {home, ".waterfox/native-messaging-hosts"}}},
    {"arc", "Arc", chromium, whenInstalled,
     {{A, "Arc/User Data"}, {}, {}, "company.thebrowser.Browser", {}, kChromeUserFolderMacos},
     none},
    {"thorium", "Thorium", chromium, whenInstalled,
     {{A, "Thorium"}, {}, {}, "org.chromium.Thorium"},
     {{CH, "thorium"}, {}, {}, "/etc/chromium/policies/managed", kThoriumPolicies}},
    {"helium", "Helium", chromium, whenInstalled,
     {{A, "net.imput.helium"}, {}, {}, "net.imput.helium"},
     {{CH, "net.imput.helium"}, {}, {}, "/etc/chromium/policies/managed"}},
    {"sidekick", "Sidekick", chromium, whenInstalled,
     {{A, "Sidekick"}, {}, {}, "com.pushplaylabs.sidekick"},
     none},
    {"yandex", "Yandex Browser", chromium, whenInstalled,
     {{A, "Yandex/YandexBrowser"}, {}, {}, "ru.yandex.desktop.yandex-browser"},
     {{CH, "yandex-browser"}, {}, {}, "/etc/opt/yandex/browser/policies/managed"}},
    {"chrome-for-testing", "Google Chrome for Testing", chromium, whenInstalled,
     {{A, "Google/Chrome for Testing"}, {}, {}, "com.google.ChromeForTesting"},
     {{CH, "google-chrome-for-testing"}, {}, {}, "/etc/opt/chrome_for_testing/policies/managed"}},
    {"floorp", "Floorp", firefox, whenInstalled,
     {{A, "Floorp"}},
     {{home, ".floorp"}, {}, {home, ".floorp/native-messaging-hosts"}}},
    // Its Mac build keeps its data beside the profiles' Mozilla folder.
    {"tor-browser", "Tor Browser", firefox, whenInstalled,
     {{A, "TorBrowser-Data"}, {}, {A, "TorBrowser-Data/Browser/Mozilla/NativeMessagingHosts"}},
     none},
    {"comet", "Comet", chromium, whenInstalled,
     {{A, "Comet"}, {}, {}, "ai.perplexity.comet"},
     none},
    // Its users report both its data folder's NativeMessagingHosts and one
    // beside it; both are written.
    {"dia", "Dia", chromium, whenInstalled,
     {{A, "Dia/User Data"}, {}, {}, "company.thebrowser.dia", {}, kDiaMoreFolders},
     none},
    // Its profiles lie in a folder named after the program, its manifests
    // in one named after the product, which it never makes.
    {"glide", "Glide", firefox, whenInstalled,
     {{A, "glide/Profiles"}, {}, {A, "Glide Browser/NativeMessagingHosts"}},
     {{Base::configHome, "glide/glide"}, kGlideLinux, {home, ".glide-browser/native-messaging-hosts"}}},
    {"cachy", "Cachy Browser", firefox, whenInstalled,
     none,
     {{home, ".cachy"}, {}, {home, ".cachy/native-messaging-hosts"}}},
};
// clang-format on

// A Snap or a Flatpak makes its folder in the home when it first runs, and
// keeps the browser's own folders inside it.
constexpr auto linux = platform::Layout::linux;
constexpr auto kSandboxed = sentences::kSandboxed;
constexpr SandboxedInstall kSandboxes[] = {
    {"Chromium (Snap)",
     linux,
     {home, "snap/chromium"},
     sentences::kInstallUnsandboxedChromium,
     kSandboxed,
     "chromium"},
    {"Chromium (Flatpak)",
     linux,
     {home, ".var/app/org.chromium.Chromium"},
     sentences::kInstallUnsandboxedChromium,
     kSandboxed,
     "chromium"},
    {"Google Chrome (Flatpak)",
     linux,
     {home, ".var/app/com.google.Chrome"},
     sentences::kInstallGooglePackage,
     kSandboxed,
     "chrome"},
    {"Brave (Flatpak)",
     linux,
     {home, ".var/app/com.brave.Browser"},
     sentences::kInstallBravePackage,
     kSandboxed,
     "brave"},
    {"Microsoft Edge (Flatpak)",
     linux,
     {home, ".var/app/com.microsoft.Edge"},
     sentences::kInstallMicrosoftPackage,
     kSandboxed,
     "edge"},
    {"Ungoogled Chromium (Flatpak)",
     linux,
     {home, ".var/app/io.github.ungoogled_software.ungoogled_chromium"},
     sentences::kInstallUnsandboxedChromium,
     kSandboxed,
     "chromium"},
    // The manifest is written for it all the same (its folder counts as
    // Firefox installed), so that it works once the proxy is set up.
    {"Firefox (Flatpak)",
     linux,
     {home, ".var/app/org.mozilla.firefox"},
     sentences::kSetUpTheProxy,
     sentences::kThroughTheProxy},
};

constexpr std::string_view kManifestFolderName = "NativeMessagingHosts";

}  // namespace

std::span<const BrowserRow> browserTable() { return kTable; }

namespace {

std::vector<BrowserRow> rowsIn(platform::Layout layout) {
  std::vector<BrowserRow> rows;
  for (const BrowserRow& row : kTable)
    if (row.in(layout).exists()) rows.push_back(row);
  return rows;
}

}  // namespace

const std::vector<BrowserRow>& browserRowsOf(platform::Layout layout) {
  static const std::vector<BrowserRow> macosRows = rowsIn(platform::Layout::macos);
  static const std::vector<BrowserRow> linuxRows = rowsIn(platform::Layout::linux);
  return layout == platform::Layout::macos ? macosRows : linuxRows;
}

std::span<const SandboxedInstall> sandboxTable() { return kSandboxes; }

std::string manifestFolderPath(const BrowserPlace& place, const platform::BaseFolders& folders) {
  if (!place.manifestFolder.path.empty()) return folders.resolve(place.manifestFolder);
  return platform::joinPath(folders.resolve(place.sign), std::string(kManifestFolderName));
}

}  // namespace tessavin
