// The browser connector: where each browser looks for our native-messaging
// host manifest, what that manifest says, whether it is in place, and whether
// the vault file can be read.
//
// A Connector is an immutable value. It keeps no cache and no open file:
// every operation reads the file system afresh. Of its operations only
// connectAll() throws; everything else folds failures into its answer.
#ifndef TESSAVIN_CONNECTOR_CONNECTOR_H
#define TESSAVIN_CONNECTOR_CONNECTOR_H

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "connector/browsers.h"
#include "connector/build_config.h"
#include "connector/folders_file.h"
#include "connector/helper_error.h"
#include "connector/platform/bundle.h"
#include "connector/platform/environment.h"
#include "connector/platform/file_system.h"
#include "connector/platform/layout.h"
#include "connector/policy.h"

namespace tessavin {

class Connector {
 public:
  using Kind = BrowserKind;
  using Listing = tessavin::Listing;
  // A row of the browser table (browsers.h), which also says where the
  // browser is looked for in each layout.
  using Browser = tessavin::Browser;

  // A browser's connection state. Equality compares the case and, for
  // otherHost, the paths by canonical equivalence.
  class State {
   public:
    enum class Case { notInstalled, off, connected, otherHost };

    static State notInstalled() { return State(Case::notInstalled, {}); }
    static State off() { return State(Case::off, {}); }
    static State connected() { return State(Case::connected, {}); }
    // `path` is what the manifest names ("" when it names nothing usable).
    static State otherHost(std::string path) { return State(Case::otherHost, std::move(path)); }

    Case stateCase() const { return case_; }
    // The otherHost payload; empty for the other cases.
    const std::string& path() const { return path_; }
    bool operator==(const State& other) const;

   private:
    State(Case c, std::string path) : case_(c), path_(std::move(path)) {}
    Case case_;
    std::string path_;
  };

  // Whether the vault file can be read. Equality compares the case and, for
  // found and blocked, the texts by canonical equivalence.
  class VaultState {
   public:
    enum class Case { found, blocked, missing };

    static VaultState found(std::string path) { return VaultState(Case::found, std::move(path)); }
    static VaultState blocked(std::string reason) {
      return VaultState(Case::blocked, std::move(reason));
    }
    static VaultState missing() { return VaultState(Case::missing, {}); }

    Case vaultCase() const { return case_; }
    // The found path or the blocked reason; empty for missing.
    const std::string& text() const { return text_; }
    bool operator==(const VaultState& other) const;

   private:
    VaultState(Case c, std::string text) : case_(c), text_(std::move(text)) {}
    Case case_;
    std::string text_;
  };

  static constexpr std::string_view hostName = TESSAVIN_HOST_NAME;
  static constexpr std::string_view firefoxExtensionId = TESSAVIN_FIREFOX_EXTENSION_ID;
  static constexpr std::string_view downloadPage = TESSAVIN_DOWNLOAD_PAGE;
  static const std::array<std::string, 2> builtInChromiumIds;
  // The browsers of the table that exist in `layout`, in table order, the
  // order every operation visits them and lists them. The first five are
  // in every layout.
  static const std::vector<Browser>& browsersOf(platform::Layout layout);

  // Every environment variable a connector reads: the process's others are
  // never copied.
  static constexpr std::array<const char*, 5> environmentVariables = {
      "HOME", "TESSAVIN_HELPER_HOST", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "CHROME_CONFIG_HOME"};

  // Reads HOME and TESSAVIN_HELPER_HOST from `env`, the extra Chromium
  // IDs from the bundle's information property list and the user's folders
  // file, once; in the Linux layout also XDG_CONFIG_HOME, XDG_DATA_HOME and
  // CHROME_CONFIG_HOME from `env`. Browsers and
  // the vault are looked for where `layout` says. Never fails. Every later
  // operation reaches the disk through `files`.
  explicit Connector(
      const platform::Environment& env = platform::processEnvironment(environmentVariables),
      const platform::Bundle& bundle = platform::Bundle::main(),
      platform::Layout layout = platform::buildLayout,
      std::shared_ptr<const platform::FileSystem> files = platform::posixFileSystem());

  const std::string& home() const { return home_; }
  const std::string& hostPath() const { return hostPath_; }
  // The host path this copy would register: hostPath, or, when its bundle
  // is not trusted (hostPath is then ""), where the host would lie in it;
  // "" when the program cannot learn where it lies.
  const std::string& intendedHostPath() const { return intendedHostPath_; }
  // Never empty: the two built-in IDs first, then the bundle's extras.
  const std::vector<std::string>& chromiumIds() const { return chromiumIds_; }
  const platform::FileSystem& fileSystem() const { return *files_; }
  platform::Layout layout() const { return layout_; }
  // browsersOf(layout()), then the folders of the user's folders file in
  // its order, each named by its folder.
  const std::vector<Browser>& browsers() const { return *browsers_; }
  // The user's folders file as read at construction (folders_file.h):
  // where it is looked for, its folders and its notes on what cannot be used.
  const FoldersFile& foldersFile() const { return declared_->file; }

  // home + "/Library/Application Support".
  std::string appSupport() const;
  // Where `browser` reads our manifest in this connector's layout (on macOS
  // appSupport(), the browser's manifestDir() and the file name). Touches
  // no file. `browser` must exist in the layout.
  std::string manifestURL(const Browser& browser) const;
  // The browser's data directories in this connector's layout; any of them
  // existing means "installed".
  std::vector<std::string> dataDirPaths(const Browser& browser) const;
  std::string dataDirPath(const Browser& browser) const { return dataDirPaths(browser).front(); }

  // The manifest this connector writes for the browser's kind.
  nlohmann::json manifest(const Browser& browser) const;
  // manifest() serialised: pretty-printed UTF-8 JSON, keys sorted, slashes
  // plain, nothing after the closing brace. Throws SerializationError when a
  // text is not valid UTF-8, or when the result would be larger than
  // kManifestSizeLimit (manifest_file.h), the most a manifest is read.
  std::string manifestData(const Browser& browser) const;

  // The installs of sandboxTable() in this connector's layout that are
  // there, in table order.
  std::vector<SandboxedInstall> sandboxedInstalls() const;

  // A data directory exists and is a directory (links followed).
  bool isInstalled(const Browser& browser) const;
  // Reads the browser's manifest and compares it with manifest(). Never
  // fails, never writes.
  State state(const Browser& browser) const;
  // Something exists at hostPath and this process may execute it.
  bool hostExists() const;
  // The administrator's policy that makes `browser` ignore the manifests in
  // the user's folders, or ours, read afresh (policy.h); std::nullopt when
  // none does, and always for a Firefox-kind browser or a declared folder.
  // Never fails, never writes.
  std::optional<PolicyBlock> policyBlock(const Browser& browser) const;

  // Writes this copy's manifest into every installed browser, in table order,
  // and returns the browsers written. Throws HelperError before touching
  // anything when the home belongs to another user than the one running
  // the program (foreignHome), or when the host may not be registered: the
  // copy runs from a place the system made up for this run (translocated),
  // the bundle is not trusted (untrustedCopy), hostPath is not absolute
  // (relativeHost), the host is absent (missingHost), or the bundle's host
  // lies below a folder others may write (sharedFolder), in this order;
  // throws platform::FileError
  // (or SerializationError) at the first browser that cannot be written,
  // leaving the manifests already written in place. A manifest folder
  // swapped after it was made fails the same way, with nothing left in it.
  std::vector<Browser> connectAll() const;
  // Removes every manifest that names this copy's host or any copy of the
  // helper, and only the very file it read and judged. Leaves everything
  // else. Tries every browser; answers the manifests of the helper that
  // stayed, and those that could not be read (which may be ours), in table
  // order, each with its path and the system's reason (empty when every one
  // is gone). In a home that belongs to another user it removes nothing and
  // answers one error, foreignHome's sentence for the home.
  std::vector<platform::FileError> disconnectAll() const;
  // Points manifests that name the host inside another copy of the helper at
  // this copy. A no-op when connectAll() would refuse (the host is absent,
  // or the home is another user's); never reports.
  void repairMoved() const;

  // The two places the vault may lie, in the order they are tried.
  std::array<std::string, 2> vaultCandidates() const;
  // Opens the first candidate that exists and reads at most 8 bytes of it.
  VaultState checkVault() const;

 private:
  // state(), and which file it read (left alone when it read none).
  State readState(const Browser& browser, platform::FileIdentity* read) const;
  // readState() of the manifest bytes of an installed browser.
  State compareManifest(const Browser& browser, const std::string& bytes) const;
  // Whether a manifest whose "path" is `path` names this copy's host: never
  // when this copy has none ("").
  bool namesOwnHost(const std::string& path) const;
  // Whether it belongs to a copy of the helper: it names this copy's host,
  // or one inside any copy of the helper's application.
  bool belongsToHelper(const std::string& path) const;
  // Why connectAll() may not register hostPath now, if it may not.
  std::optional<HelperError> registrationRefusal() const;
  // foreignHome, when the home belongs to someone other than the effective
  // user; none when it does, or when it cannot be examined (writing there
  // then fails with its own reason).
  std::optional<HelperError> homeRefusal() const;

  std::string home_;
  std::string hostPath_;
  std::string intendedHostPath_;
  std::optional<HelperError> untrustedCopy_;  // the bundle offered no host
  std::string sharedFolder_;                  // on the way to the bundle's host
  std::vector<std::string> chromiumIds_;
  std::shared_ptr<const platform::FileSystem> files_;
  platform::Layout layout_;
  platform::BaseFolders folders_;
  // The user's folders file, and the ids of the browsers made of its
  // folders, which those browsers' texts refer to.
  struct Declared {
    FoldersFile file;
    std::vector<std::string> ids;
  };
  std::shared_ptr<const Declared> declared_;
  std::string accountName_;  // macOS: the login name, for managed preferences
  std::shared_ptr<const std::vector<Browser>> browsers_;
};

// A manifest could not be written: a text is not valid UTF-8, or it would
// be larger than a manifest is read.
class SerializationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tessavin

#endif  // TESSAVIN_CONNECTOR_CONNECTOR_H
