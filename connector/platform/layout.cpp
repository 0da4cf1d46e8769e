#include "connector/platform/layout.h"

#include "connector/platform/files.h"

namespace tessavin::platform {

namespace {

// The browsers' own folders, and the vault inside the password manager's
// sandbox container, then in the user's own application-support folder.
constexpr LayoutTable kMacos = {
    {{
        {"chrome",
         {{{Base::appSupport, "Google/Chrome"}, {}}},
         {Base::appSupport, "Google/Chrome/NativeMessagingHosts"}},
        {"edge",
         {{{Base::appSupport, "Microsoft Edge"}, {}}},
         {Base::appSupport, "Microsoft Edge/NativeMessagingHosts"}},
        {"brave",
         {{{Base::appSupport, "BraveSoftware/Brave-Browser"}, {}}},
         {Base::appSupport, "BraveSoftware/Brave-Browser/NativeMessagingHosts"}},
        {"chromium",
         {{{Base::appSupport, "Chromium"}, {}}},
         {Base::appSupport, "Chromium/NativeMessagingHosts"}},
        {"firefox",
         {{{Base::appSupport, "Mozilla"}, {}}},
         {Base::appSupport, "Mozilla/NativeMessagingHosts"}},
    }},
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
// it uses. The vault lies in the password manager's sandbox data folder
// first, then in the XDG data folder.
constexpr LayoutTable kLinux = {
    {{
        {"chrome",
         {{{Base::configHome, "google-chrome"}, {}}},
         {Base::configHome, "google-chrome/NativeMessagingHosts"}},
        {"edge",
         {{{Base::configHome, "microsoft-edge"}, {}}},
         {Base::configHome, "microsoft-edge/NativeMessagingHosts"}},
        {"brave",
         {{{Base::configHome, "BraveSoftware/Brave-Browser"}, {}}},
         {Base::configHome, "BraveSoftware/Brave-Browser/NativeMessagingHosts"}},
        {"chromium",
         {{{Base::configHome, "chromium"}, {}}},
         {Base::configHome, "chromium/NativeMessagingHosts"}},
        {"firefox",
         {{{Base::home, ".mozilla"}, {Base::configHome, "mozilla"}}},
         {Base::home, ".mozilla/native-messaging-hosts"}},
    }},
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
  return joinPath(folder(location.base), std::string(location.path));
}

}  // namespace tessavin::platform
