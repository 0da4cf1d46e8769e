// Where browsers and the password manager keep their files: one table per
// system, the one place that knows which browsers there are. A layout names,
// for every browser in the order every operation visits them, its id, name
// and kind, the folders whose existence means it is installed and the folder
// it reads our manifest from, and the two places the vault may lie, each
// folder relative to one of the user's base folders.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_LAYOUT_H
#define TESSAVIN_CONNECTOR_PLATFORM_LAYOUT_H

#include <array>
#include <span>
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
  home,        // the home directory itself
  appSupport,  // <home>/Library/Application Support
  configHome,  // $XDG_CONFIG_HOME, or <home>/.config
  dataHome,    // $XDG_DATA_HOME, or <home>/.local/share
};

struct Location {
  Base base;
  std::string_view path;  // relative to base; empty: no location
};

// Which manifest a browser reads: the Chromium family's (allowed origins)
// or Firefox's (allowed add-on IDs).
enum class BrowserKind { chromium, firefox };

// Whether the status lists a browser that is not installed. The five
// browsers the helper started with always have a line; the others only
// when they are there, so that on a machine without them the status stays
// as it always was.
enum class Listing { always, whenInstalled };

struct BrowserRow {
  std::string_view id;    // short lower-case key, the browser's identity
  std::string_view name;  // shown to the user
  BrowserKind kind;
  Listing listing;
  // Any of these being a directory means installed. An empty path ends
  // the list.
  std::array<Location, 4> dataDirs;
  Location manifestDir;
  // Where the browser's mandatory policies come from: on Linux its managed
  // policy folder, on macOS the managed preferences' domain. Empty for a
  // browser that has no native-messaging policies.
  std::string_view policies = {};
};

struct LayoutTable {
  std::span<const BrowserRow> browsers;     // in the order they are visited
  std::array<Location, 2> vaultCandidates;  // in the order they are tried
};

const LayoutTable& layoutTable(Layout layout);

// The absolute folders behind each Base for one user, fixed when made.
class BaseFolders {
 public:
  // XDG_CONFIG_HOME and XDG_DATA_HOME count only when they hold an absolute
  // path, as the XDG Base Directory rules say; otherwise the defaults under
  // `home` stand. The macOS layout reads neither.
  BaseFolders(Layout layout, const std::string& home, const Environment& env);

  const std::string& folder(Base base) const;
  // folder(location.base) joined with location.path.
  std::string resolve(const Location& location) const;

 private:
  std::array<std::string, 4> folders_;
};

}  // namespace tessavin::platform

#endif
