#include "connector/platform/layout.h"

#include "connector/platform/files.h"

namespace tessavin::platform {

namespace {

// The vault inside the password manager's sandbox container, then in the
// user's own application-support folder.
constexpr std::array<Location, 2> kMacosVault = {{
    {Base::home, "Library/Containers/" TESSAVIN_HOST_NAME
                 "/Data/Library/Application Support/" TESSAVIN_HOST_NAME "/pellorn/vault.pvault"},
    {Base::home, "Library/Application Support/" TESSAVIN_HOST_NAME "/pellorn/vault.pvault"},
}};

// The vault lies in the password manager's sandbox data folder first, then
// in the XDG data folder.
constexpr std::array<Location, 2> kLinuxVault = {{
    {Base::home,
     ".var/app/" TESSAVIN_HOST_NAME "/data/" TESSAVIN_HOST_NAME "/pellorn/vault.pvault"},
    {Base::dataHome, TESSAVIN_HOST_NAME "/pellorn/vault.pvault"},
}};

std::string xdgFolder(const Environment& env, const char* variable, const std::string& fallback) {
  auto it = env.find(variable);
  if (it != env.end() && !it->second.empty() && it->second.front() == '/') return it->second;
  return fallback;
}

}  // namespace

std::string_view layoutName(Layout layout) { return layout == Layout::macos ? "macos" : "linux"; }

const std::array<Location, 2>& vaultLocations(Layout layout) {
  return layout == Layout::macos ? kMacosVault : kLinuxVault;
}

BaseFolders::BaseFolders(Layout layout, const std::string& home, const Environment& env) {
  folders_[static_cast<std::size_t>(Base::home)] = home;
  folders_[static_cast<std::size_t>(Base::appSupport)] =
      joinPath(joinPath(home, "Library"), "Application Support");
  std::string config = joinPath(home, ".config");
  std::string data = joinPath(joinPath(home, ".local"), "share");
  std::string chromiumConfig;
  if (layout == Layout::linux) {
    config = xdgFolder(env, "XDG_CONFIG_HOME", config);
    data = xdgFolder(env, "XDG_DATA_HOME", data);
    chromiumConfig = xdgFolder(env, "CHROME_CONFIG_HOME", config);
  } else {
    chromiumConfig = config;
  }
  folders_[static_cast<std::size_t>(Base::chromiumConfig)] = std::move(chromiumConfig);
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
