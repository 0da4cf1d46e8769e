// The user's own list of folders that browsers read manifests from, for
// the installs the browser table cannot know: a browser unpacked from a
// tarball, a fork, a browser started with its own user-data folder. Each
// line is "chromium <folder>" or "firefox <folder>"; lines that begin with
// "#" and blank lines are ignored. The helper reads the file and never
// creates or writes it.
#ifndef TESSAVIN_CONNECTOR_FOLDERS_FILE_H
#define TESSAVIN_CONNECTOR_FOLDERS_FILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connector/browsers.h"
#include "connector/platform/file_system.h"
#include "connector/platform/layout.h"
#include "connector/sentence.h"

namespace tessavin {

// Where the user keeps the file: "<config>/tessavin-browser-helper/folders"
// on Linux, "~/Library/Application Support/Tessavin Browser Helper/folders"
// on macOS.
platform::Location foldersFileLocation(platform::Layout layout);

// Far above any list a person writes; a larger file is not read.
inline constexpr std::size_t kFoldersFileSizeLimit = 1u << 20;

// One usable line: the kind of manifest the folder's browser reads, and
// the folder, absolute ("~/" replaced by the home).
struct DeclaredFolder {
  BrowserKind kind;
  std::string folder;
  std::size_t line;  // from 1

  bool operator==(const DeclaredFolder&) const = default;
};

// Why a line, or the whole file, cannot be used.
struct FoldersNote {
  std::size_t line;  // from 1; 0 for the whole file
  Sentence why;      // why, without the file's name

  bool operator==(const FoldersNote&) const = default;
};

struct FoldersFile {
  std::string path;  // the file read, or looked for
  std::vector<DeclaredFolder> folders;
  std::vector<FoldersNote> notes;
};

// The lines of `text` as the rules above say, "~/" resolved against `home`.
// Every line that is neither used nor ignored gives a note: a kind that is
// neither chromium nor firefox, no folder, a folder that is neither absolute
// nor begins with "~/", or one holding a control character. Lines end at a
// line feed, a carriage return before it taken as part of the ending; blanks
// (spaces and tabs) before the kind and between the kind and the folder are
// skipped, and the folder is the rest of the line, its trailing slashes
// left out. Pure: touches no file.
FoldersFile parseFolders(std::string_view text, const std::string& home);

// What the folders of the file must keep clear of.
struct FolderRules {
  // A folder the table's browsers read their manifest from.
  struct Taken {
    std::string folder;
    BrowserKind kind;
    std::string name;  // the browser's
  };
  std::vector<Taken> table;
  // The helper's own application bundle; "" when it has none.
  std::string bundleRoot;
};

// Why the disk rules refuse writing a manifest into `folder` (absolute),
// judged now on the folder as the system reaches it: it lies inside a
// sandbox's own folders below `home` (.var/app, snap) or inside the bundle
// at `bundleRoot` ("" for none), or another user can change it (by the
// trust rule, on its nearest part that exists). None when it may be
// written.
std::optional<Sentence> folderRefusal(const platform::FileSystem& files, const std::string& folder,
                                      const std::string& home, const std::string& bundleRoot);

// parseFolders() of the file at `path`, then the rules that need the disk,
// each on the folder as the system reaches it (links, "//", "." and ".."
// resolved): a folder inside a sandbox's own folders below `home`
// (.var/app, snap) or inside the helper's own bundle, where nothing is ever
// written; one that another user can change (by the trust rule, on its
// nearest part that exists); or one that a table browser of `rules`, or an
// earlier line, takes for the other kind of manifest, gives a note in place
// of a folder. A folder that a table browser or an earlier line already
// takes for the same kind is one entry: the later is left out. A file that
// another user can change (the trust rule) gives one note for the whole
// file, line 0, and no folder. A missing file gives nothing at all; any
// other failure to read it (not a regular file, larger than
// kFoldersFileSizeLimit, no permission) gives one note for the whole file.
// Never fails, never writes.
FoldersFile readFoldersFile(const platform::FileSystem& files, const std::string& path,
                            const std::string& home, const FolderRules& rules = {});

}  // namespace tessavin

#endif
