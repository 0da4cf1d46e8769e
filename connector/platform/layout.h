// How a system lays out a user's files: the base folders that locations
// are relative to, and where the password manager keeps the vault. Which
// browsers there are, and where, is the browser table's (browsers.h).
#ifndef TESSAVIN_CONNECTOR_PLATFORM_LAYOUT_H
#define TESSAVIN_CONNECTOR_PLATFORM_LAYOUT_H

#include <array>
#include <string>
#include <string_view>

#include "connector/build_config.h"
#include "connector/platform/environment.h"

// GNU dialects of C++ (and tools that mimic them, such as Qt's moc)
// predefine `linux` as 1; here it is the layout's name.
#ifdef linux
#undef linux
#endif

namespace tessavin::platform {

enum class Layout { macos, linux };

// The layout this build was configured for (TESSAVIN_LAYOUT).
inline constexpr Layout buildLayout =
    std::string_view(TESSAVIN_LAYOUT) == "macos" ? Layout::macos : Layout::linux;

// "macos" or "linux".
std::string_view layoutName(Layout layout);

// The user's folders that locations are relative to.
enum class Base {
  home,            // the home directory itself
  appSupport,      // <home>/Library/Application Support
  configHome,      // $XDG_CONFIG_HOME, or <home>/.config
  chromiumConfig,  // $CHROME_CONFIG_HOME, or configHome: the Chromium family's
  dataHome,        // $XDG_DATA_HOME, or <home>/.local/share
};

struct Location {
  Base base;
  std::string_view path;  // relative to base; empty: no location
};

// The two places the vault may lie in `layout`, in the order they are
// tried.
const std::array<Location, 2>& vaultLocations(Layout layout);

// The absolute folders behind each Base for one user, fixed when made.
class BaseFolders {
 public:
  // XDG_CONFIG_HOME, XDG_DATA_HOME and CHROME_CONFIG_HOME count only when
  // they hold an absolute path, as the XDG Base Directory rules say (an
  // empty or relative one names no fixed folder); otherwise the defaults
  // stand. The macOS layout reads none of them.
  BaseFolders(Layout layout, const std::string& home, const Environment& env);

  const std::string& folder(Base base) const;
  // folder(location.base) joined with location.path.
  std::string resolve(const Location& location) const;

 private:
  std::array<std::string, 5> folders_;
};

}  // namespace tessavin::platform

#endif
