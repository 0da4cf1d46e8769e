#include "connector/platform/layout.h"

#include "connector/platform/files.h"

namespace tessavin::platform {

namespace {

constexpr auto chromium = BrowserKind::chromium;
constexpr auto firefox = BrowserKind::firefox;
constexpr auto always = Listing::always;
constexpr auto whenInstalled = Listing::whenInstalled;

// The browsers' own folders under Application Support; every one reads our
// manifest from the NativeMessagingHosts folder inside its own.
// clang-format off
constexpr BrowserRow kMacosBrowsers[] = {
    {"chrome", "Google Chrome", chromium, always,
     {{{Base::appSupport, "Google/Chrome"}}},
     {Base::appSupport, "Google/Chrome/NativeMessagingHosts"}, "com.google.Chrome"},
    {"edge", "Microsoft Edge", chromium, always,
     {{{Base::appSupport, "Microsoft Edge"}}},
     {Base::appSupport, "Microsoft Edge/NativeMessagingHosts"}, "com.microsoft.Edge"},
    {"brave", "Brave", chromium, always,
     {{{Base::appSupport, "BraveSoftware/Brave-Browser"}}},
     {Base::appSupport, "BraveSoftware/Brave-Browser/NativeMessagingHosts"}, "com.brave.Browser"},
    {"chromium", "Chromium", chromium, always,
     {{{Base::appSupport, "Chromium"}}},
     {Base::appSupport, "Chromium/NativeMessagingHosts"}, "org.chromium.Chromium"},
    {"firefox", "Firefox", firefox, always,
     {{{Base::appSupport, "Mozilla"}}},
     {Base::appSupport, "Mozilla/NativeMessagingHosts"}},
    {"chrome-beta", "Google Chrome Beta", chromium, whenInstalled,
     {{{Base::appSupport, "Google/Chrome Beta"}}},
     {Base::appSupport, "Google/Chrome Beta/NativeMessagingHosts"}, "com.google.Chrome"},
    {"chrome-dev", "Google Chrome Dev", chromium, whenInstalled,
     {{{Base::appSupport, "Google/Chrome Dev"}}},
     {Base::appSupport, "Google/Chrome Dev/NativeMessagingHosts"}, "com.google.Chrome"},
    {"chrome-canary", "Google Chrome Canary", chromium, whenInstalled,
     {{{Base::appSupport, "Google/Chrome Canary"}}},
     {Base::appSupport, "Google/Chrome Canary/NativeMessagingHosts"}, "com.google.Chrome"},
    {"edge-beta", "Microsoft Edge Beta", chromium, whenInstalled,
     {{{Base::appSupport, "Microsoft Edge Beta"}}},
     {Base::appSupport, "Microsoft Edge Beta/NativeMessagingHosts"}, "com.microsoft.Edge"},
    {"edge-dev", "Microsoft Edge Dev", chromium, whenInstalled,
     {{{Base::appSupport, "Microsoft Edge Dev"}}},
     {Base::appSupport, "Microsoft Edge Dev/NativeMessagingHosts"}, "com.microsoft.Edge"},
    {"edge-canary", "Microsoft Edge Canary", chromium, whenInstalled,
     {{{Base::appSupport, "Microsoft Edge Canary"}}},
     {Base::appSupport, "Microsoft Edge Canary/NativeMessagingHosts"}, "com.microsoft.Edge"},
    {"brave-beta", "Brave Beta", chromium, whenInstalled,
     {{{Base::appSupport, "BraveSoftware/Brave-Browser-Beta"}}},
     {Base::appSupport, "BraveSoftware/Brave-Browser-Beta/NativeMessagingHosts"}, "com.brave.Browser.beta"},
    {"brave-nightly", "Brave Nightly", chromium, whenInstalled,
     {{{Base::appSupport, "BraveSoftware/Brave-Browser-Nightly"}}},
     {Base::appSupport, "BraveSoftware/Brave-Browser-Nightly/NativeMessagingHosts"}, "com.brave.Browser.nightly"},
    {"vivaldi", "Vivaldi", chromium, whenInstalled,
     {{{Base::appSupport, "Vivaldi"}}},
     {Base::appSupport, "Vivaldi/NativeMessagingHosts"}, "com.vivaldi.Vivaldi"},
    {"librewolf", "LibreWolf", firefox, whenInstalled,
     {{{Base::appSupport, "LibreWolf"}}},
     {Base::appSupport, "LibreWolf/NativeMessagingHosts"}},
    {"waterfox", "Waterfox", firefox, whenInstalled,
     {{{Base::appSupport, "Waterfox"}}},
     {Base::appSupport, "Waterfox/NativeMessagingHosts"}},
};
// clang-format on

// The vault inside the password manager's sandbox container, then in the
// user's own application-support folder.
constexpr LayoutTable kMacos = {
    kMacosBrowsers,
    {{
        {Base::home,
         "Library/Containers/" TESSAVIN_HOST_NAME
         "/Data/Library/Application Support/" TESSAVIN_HOST_NAME "/pellorn/vault.pvault"},
        {Base::home, "Library/Application Support/" TESSAVIN_HOST_NAME "/pellorn/vault.pvault"},
    }},
};

// Chromium-family browsers keep everything under the XDG config folder.
// Firefox makes a new profile folder in the config folder and older ones
// in ~/.mozilla, but reads user manifests from ~/.mozilla alone, whichever
// it uses. As a Snap or a Flatpak it keeps its profiles inside its sandbox
// and still finds native hosts through ~/.mozilla (the desktop portal reads
// the home's own folder), so those folders mean installed too; nothing is
// ever written inside a sandbox. LibreWolf and Waterfox read their own
// folder in the home. Sandboxed Chromium-family browsers cannot start a
// program outside their sandbox, so they have no row.
// clang-format off
constexpr BrowserRow kLinuxBrowsers[] = {
    {"chrome", "Google Chrome", chromium, always,
     {{{Base::configHome, "google-chrome"}}},
     {Base::configHome, "google-chrome/NativeMessagingHosts"}, "/etc/opt/chrome/policies/managed"},
    {"edge", "Microsoft Edge", chromium, always,
     {{{Base::configHome, "microsoft-edge"}}},
     {Base::configHome, "microsoft-edge/NativeMessagingHosts"}, "/etc/opt/edge/policies/managed"},
    {"brave", "Brave", chromium, always,
     {{{Base::configHome, "BraveSoftware/Brave-Browser"}}},
     {Base::configHome, "BraveSoftware/Brave-Browser/NativeMessagingHosts"}, "/etc/brave/policies/managed"},
    {"chromium", "Chromium", chromium, always,
     {{{Base::configHome, "chromium"}}},
     {Base::configHome, "chromium/NativeMessagingHosts"}, "/etc/chromium/policies/managed"},
    {"firefox", "Firefox", firefox, always,
     {{{Base::home, ".mozilla"},
       {Base::configHome, "mozilla"},
       {Base::home, "snap/firefox/common/.mozilla"},
       {Base::home, ".var/app/org.mozilla.firefox/.mozilla"}}},
     {Base::home, ".mozilla/native-messaging-hosts"}},
    {"chrome-beta", "Google Chrome Beta", chromium, whenInstalled,
     {{{Base::configHome, "google-chrome-beta"}}},
     {Base::configHome, "google-chrome-beta/NativeMessagingHosts"}, "/etc/opt/chrome/policies/managed"},
    {"chrome-dev", "Google Chrome Dev", chromium, whenInstalled,
     {{{Base::configHome, "google-chrome-unstable"}}},
     {Base::configHome, "google-chrome-unstable/NativeMessagingHosts"}, "/etc/opt/chrome/policies/managed"},
    {"chrome-canary", "Google Chrome Canary", chromium, whenInstalled,
     {{{Base::configHome, "google-chrome-canary"}}},
     {Base::configHome, "google-chrome-canary/NativeMessagingHosts"}, "/etc/opt/chrome/policies/managed"},
    {"edge-beta", "Microsoft Edge Beta", chromium, whenInstalled,
     {{{Base::configHome, "microsoft-edge-beta"}}},
     {Base::configHome, "microsoft-edge-beta/NativeMessagingHosts"}, "/etc/opt/edge/policies/managed"},
    {"edge-dev", "Microsoft Edge Dev", chromium, whenInstalled,
     {{{Base::configHome, "microsoft-edge-dev"}}},
     {Base::configHome, "microsoft-edge-dev/NativeMessagingHosts"}, "/etc/opt/edge/policies/managed"},
    {"brave-beta", "Brave Beta", chromium, whenInstalled,
     {{{Base::configHome, "BraveSoftware/Brave-Browser-Beta"}}},
     {Base::configHome, "BraveSoftware/Brave-Browser-Beta/NativeMessagingHosts"}, "/etc/brave/policies/managed"},
    {"brave-nightly", "Brave Nightly", chromium, whenInstalled,
     {{{Base::configHome, "BraveSoftware/Brave-Browser-Nightly"}}},
     {Base::configHome, "BraveSoftware/Brave-Browser-Nightly/NativeMessagingHosts"}, "/etc/brave/policies/managed"},
    {"vivaldi", "Vivaldi", chromium, whenInstalled,
     {{{Base::configHome, "vivaldi"}}},
     {Base::configHome, "vivaldi/NativeMessagingHosts"}, "/etc/vivaldi/policies/managed"},
    {"librewolf", "LibreWolf", firefox, whenInstalled,
     {{{Base::home, ".librewolf"}}},
     {Base::home, ".librewolf/native-messaging-hosts"}},
    {"waterfox", "Waterfox", firefox, whenInstalled,
     {{{Base::home, ".waterfox"}}},
     {Base::home, ".waterfox/native-messaging-hosts"}},
};
// clang-format on

// The vault lies in the password manager's sandbox data folder first, then
// in the XDG data folder.
constexpr LayoutTable kLinux = {
    kLinuxBrowsers,
    {{
        {Base::home,
         ".var/app/" TESSAVIN_HOST_NAME "/data/" TESSAVIN_HOST_NAME "/pellorn/vault.pvault"},
        {Base::dataHome, TESSAVIN_HOST_NAME "/pellorn/vault.pvault"},
    }},
};

std::string xdgFolder(const Environment& env, const char* variable, const std::string& fallback) {
  auto it = env.find(variable);
  if (it != env.end() && !it->second.empty() && it->second.front() == '/') return it->second;
  return fallback;
}

}  // namespace

std::string_view layoutName(Layout layout) { return layout == Layout::macos ? "macos" : "linux"; }

const LayoutTable& layoutTable(Layout layout) { return layout == Layout::macos ? kMacos : kLinux; }

BaseFolders::BaseFolders(Layout layout, const std::string& home, const Environment& env) {
  folders_[static_cast<std::size_t>(Base::home)] = home;
  folders_[static_cast<std::size_t>(Base::appSupport)] =
      joinPath(joinPath(home, "Library"), "Application Support");
  std::string config = joinPath(home, ".config");
  std::string data = joinPath(joinPath(home, ".local"), "share");
  if (layout == Layout::linux) {
    config = xdgFolder(env, "XDG_CONFIG_HOME", config);
    data = xdgFolder(env, "XDG_DATA_HOME", data);
  }
  folders_[static_cast<std::size_t>(Base::configHome)] = std::move(config);
  folders_[static_cast<std::size_t>(Base::dataHome)] = std::move(data);
}

const std::string& BaseFolders::folder(Base base) const {
  return folders_[static_cast<std::size_t>(base)];
}

std::string BaseFolders::resolve(const Location& location) const {
  return joinPath(folder(location.base), location.path);
}

}  // namespace tessavin::platform
