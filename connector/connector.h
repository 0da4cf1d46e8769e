// The browser connector: where each browser looks for our native-messaging
// host manifest, what that manifest says, and where the vault may lie.
//
// A Connector is an immutable value, resolved once: built from the browser
// table, the user's folders file, the layout and the environment, it holds
// every place as an absolute path and this copy's registration. It keeps no
// open file and reads nothing after construction. What acts on it lives in
// files of its own, each over a Connector and the file system it carries:
// states (state.h), connecting (connect.h), disconnecting (disconnect.h),
// repair (repair.h), the vault (vault.h) and the notes (notes.h).
#ifndef TESSAVIN_CONNECTOR_CONNECTOR_H
#define TESSAVIN_CONNECTOR_CONNECTOR_H

#include <array>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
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
#include "connector/sentence.h"

namespace tessavin {

class Connector {
 public:
  using Kind = BrowserKind;
  using Listing = tessavin::Listing;

  // Where a browser came from.
  enum class Source { table, foldersFile };

  // Where a Chromium-family browser reads the policies an administrator
  // enforces.
  struct Policies {
    enum class Form {
      none,         // it reads none of its own
      folder,       // every regular file in the folders at paths, the first given precedence
      preferences,  // the property lists at paths, the first given precedence
    };
    Form form = Form::none;
    std::vector<std::string> paths;
    bool operator==(const Policies&) const = default;
  };

  // One browser as this connector found it: a row of the browser table in
  // this connector's layout, or a folder of the user's folders file. Every
  // place is absolute.
  struct Browser {
    std::string id;    // "chrome"; "folder-<line>" for a folder of the folders file
    std::string name;  // shown to the user; the folder itself for a declared one
    Kind kind;
    Listing listing;
    Source source;
    // Any of them existing as a directory (links followed) means installed.
    std::vector<std::string> dataDirs;
    // Where the browser reads our manifest, in the folder it is known by.
    std::string manifestPath;
    // Further manifests it reads, written and removed with manifestPath:
    // Brave on a Mac reads Google Chrome's user folder, not its own.
    std::vector<std::string> moreManifestPaths;
    Policies policies;
    // The line of the folders file that declared it; 0 for a table row.
    std::size_t line = 0;

    // manifestPath, then moreManifestPaths.
    std::vector<std::string> manifestPaths() const;

    // Same id, name, dataDirs and kind.
    bool operator==(const Browser& other) const;
  };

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

  // The manifest this copy writes for one kind of browser.
  struct Manifest {
    nlohmann::json object;
    // Pretty-printed UTF-8 JSON, keys sorted, slashes plain, nothing after
    // the closing brace; "" when it cannot be written (`unwritable`).
    std::string bytes;
    enum class Unwritable { no, notText, tooLarge } unwritable = Unwritable::no;
    // The allowed list as a manifest on disk is compared with it: for the
    // Chromium family the origins, sorted and without repeats, for Firefox
    // the add-on IDs in order; all in canonical form.
    std::vector<std::string> allowed;
  };

  // This copy of the helper as the manifests name it.
  struct Registration {
    // What manifests name: TESSAVIN_HELPER_HOST, or the bundle's host; ""
    // when the bundle is not trusted.
    std::string hostPath;
    // hostPath, or, when the bundle is not trusted, where the host would lie
    // in it; "" when the program cannot learn where it lies.
    std::string intendedHostPath;
    // Why the bundle offers no host, when it does not.
    std::optional<HelperError> untrustedCopy;
    // The first folder on the way to the bundle's host that others may
    // write, passed only because it is sticky; "" when there is none.
    std::string sharedFolder;
    // Never empty: the two built-in IDs first, then the bundle's extras.
    std::vector<std::string> chromiumIds;
    // The helper's own bundle, where no manifest goes; "" when it has none.
    std::string bundleRoot;
    // By Kind.
    std::array<Manifest, 2> manifests;
  };

  // An install whose sandbox keeps any manifest from working, resolved.
  struct Sandbox {
    const SandboxedInstall* install;
    std::string folder;  // a directory there means the install is there
  };

  static constexpr std::string_view hostName = TESSAVIN_HOST_NAME;
  static constexpr std::string_view firefoxExtensionId = TESSAVIN_FIREFOX_EXTENSION_ID;
  static constexpr std::string_view downloadPage = TESSAVIN_DOWNLOAD_PAGE;
  static const std::array<std::string, 2> builtInChromiumIds;

  // Every environment variable a connector reads: the process's others are
  // never copied.
  static constexpr std::array<const char*, 5> environmentVariables = {
      "HOME", "TESSAVIN_HELPER_HOST", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "CHROME_CONFIG_HOME"};

  // Reads HOME and TESSAVIN_HELPER_HOST from `env`, the extra Chromium IDs
  // from the bundle's information property list, and the user's folders
  // file, once; in the Linux layout also XDG_CONFIG_HOME, XDG_DATA_HOME and
  // CHROME_CONFIG_HOME from `env`. Every place is resolved where `layout`
  // says. Never fails. Everything that acts on it reaches the disk through
  // `files`.
  explicit Connector(
      const platform::Environment& env = platform::processEnvironment(environmentVariables),
      const platform::Bundle& bundle = platform::Bundle::main(),
      platform::Layout layout = platform::buildLayout,
      std::shared_ptr<const platform::FileSystem> files = platform::posixFileSystem());

  const std::string& home() const { return home_; }
  const std::string& hostPath() const { return registration_->hostPath; }
  const std::string& intendedHostPath() const { return registration_->intendedHostPath; }
  const std::vector<std::string>& chromiumIds() const { return registration_->chromiumIds; }
  const Registration& registration() const { return *registration_; }
  const platform::FileSystem& fileSystem() const { return *files_; }
  // The layout the places were resolved for, which decides how the faces
  // word what concerns the system ("this Mac").
  platform::Layout layout() const { return layout_; }
  const platform::BaseFolders& baseFolders() const { return places_->folders; }

  // The table's browsers of this layout, then the folders of the user's
  // folders file in its order: the order every operation visits them and
  // lists them.
  const std::vector<Browser>& browsers() const { return places_->browsers; }
  // The browser with this id; throws std::out_of_range when there is none.
  const Browser& browser(std::string_view id) const;
  // The user's folders file as read at construction (folders_file.h):
  // where it is looked for, its folders (each also among browsers()) and
  // why lines of it cannot be used.
  const FoldersFile& foldersFile() const { return places_->foldersFile; }
  // The sandboxed installs of this layout, in table order, whether there or
  // not.
  const std::vector<Sandbox>& sandboxes() const { return places_->sandboxes; }
  // The two places the vault may lie, in the order they are tried.
  const std::array<std::string, 2>& vaultCandidates() const { return places_->vault; }

  // Where `browser` reads our manifest: its manifestPath. Touches no file.
  std::string manifestURL(const Browser& browser) const { return browser.manifestPath; }

 private:
  struct Places {
    platform::BaseFolders folders;
    std::vector<Browser> browsers;
    FoldersFile foldersFile;
    std::vector<Sandbox> sandboxes;
    std::array<std::string, 2> vault;
  };

  std::string home_;
  platform::Layout layout_;
  std::shared_ptr<const platform::FileSystem> files_;
  std::shared_ptr<const Places> places_;
  std::shared_ptr<const Registration> registration_;
};

// One manifest a set of browsers reads, and the first of them that reads it
// (whose kind decides what it says).
struct ManifestPlace {
  std::string path;
  const Connector::Browser* browser;
};

// Every manifest of `browsers` (their manifestPaths()), each once, in their
// order: Brave's on a Mac and Google Chrome's share one. The pointers are
// into `browsers`.
std::vector<ManifestPlace> distinctManifests(std::span<const Connector::Browser> browsers);

// The Chromium IDs a copy allows: the two built-in ones first, then each
// non-empty entry of the bundle's TSExtraChromiumExtensionIDs that is not
// canonically equal to one before it.
std::vector<std::string> allowedChromiumIds(const platform::Bundle& bundle);

}  // namespace tessavin

// Combines id, name, dataDirs and kind, in that order.
template <>
struct std::hash<tessavin::Connector::Browser> {
  std::size_t operator()(const tessavin::Connector::Browser& b) const noexcept;
};

#endif
