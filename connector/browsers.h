// The browsers the helper knows: one row each, in the order every operation
// visits them and lists them. A row names the browser once (id, name, the
// manifest it reads, whether the status lists it when absent) and says, for
// each layout it exists in, which folders mean it is installed and where it
// reads our manifest. Adding a browser is adding a row.
#ifndef TESSAVIN_CONNECTOR_BROWSERS_H
#define TESSAVIN_CONNECTOR_BROWSERS_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "connector/platform/layout.h"
#include "connector/sentence.h"

namespace tessavin {

// Which manifest a browser reads: the Chromium family's (allowed origins)
// or Firefox's (allowed add-on IDs).
enum class BrowserKind { chromium, firefox };

// Whether the status lists a browser that is not installed. The five
// browsers the helper started with always have a line; the others only
// when they are there, so that on a machine without them the status stays
// as it always was.
enum class Listing { always, whenInstalled };

// Where a browser lives in one layout.
struct BrowserPlace {
  // The folder whose existence as a directory means installed; an empty
  // path means the browser does not exist in this layout.
  platform::Location sign;
  // Further folders that mean installed just as well.
  std::span<const platform::Location> moreSigns = {};
  // Where the browser reads our manifest; an empty path means `sign`
  // followed by "/NativeMessagingHosts".
  platform::Location manifestFolder = {};
  // Where a Chromium-family browser's mandatory policies come from: on
  // Linux its managed policy folder, on macOS its managed preferences'
  // domain; empty where it reads none of its own.
  std::string_view policies = {};
  // Further managed policy folders it reads on Linux, after `policies`.
  std::span<const std::string_view> morePolicies = {};
  // Further folders it reads our manifest from, where it is written and
  // removed too: a browser may read another's folder rather than its own.
  std::span<const platform::Location> moreManifestFolders = {};

  bool exists() const { return !sign.path.empty(); }
};

// One row of the browser table: a browser named once, with its places in
// every layout. A Connector resolves the rows of its layout into browsers
// with absolute places (Connector::Browser); only that resolution and the
// table's own readers (the manual page, README's tables) look at a row's
// places.
struct BrowserRow {
  std::string_view id;    // short lower-case key, the browser's identity
  std::string_view name;  // shown to the user
  BrowserKind kind;
  Listing listing;
  BrowserPlace macos;
  BrowserPlace linux;

  const BrowserPlace& in(platform::Layout layout) const {
    return layout == platform::Layout::macos ? macos : linux;
  }
};

// Every browser, in the order every operation visits them: the five the
// helper started with first, then the others.
std::span<const BrowserRow> browserTable();
// The rows of browserTable() that exist in `layout`, in table order. The
// first five are in every layout.
const std::vector<BrowserRow>& browserRowsOf(platform::Layout layout);

// An install whose sandbox keeps the browser from starting a program
// outside it: for the Chromium family no manifest can work, and they have
// no row; Firefox as a Flatpak reaches one only through the
// native-messaging proxy, once the user has set it up. The helper says so
// when the install is there.
struct SandboxedInstall {
  std::string_view name;  // the browser and its sandbox, shown to the user
  platform::Layout layout;
  platform::Location sign;  // a directory there means the install is there
  const char* remedy;       // what to do, a frame of the sentences' table
  // The sentence, "%1" the name and "%2" the remedy.
  const char* sentence = sentences::kSandboxed;
  // The row of the same browser outside the sandbox: once that is
  // installed, the remedy is to use it.
  std::string_view counterpart = {};
};

// Every such install, in the order they are reported.
std::span<const SandboxedInstall> sandboxTable();

// The folder a place's manifest lies in, under `folders`.
std::string manifestFolderPath(const BrowserPlace& place, const platform::BaseFolders& folders);

}  // namespace tessavin

#endif
