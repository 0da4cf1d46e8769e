#include "connector/folders_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "connector/helper_error.h"
#include "connector/platform/files.h"
#include "connector/platform/remembering_file_system.h"
#include "connector/platform/text.h"
#include "connector/platform/trust.h"

namespace tessavin {

namespace {

constexpr std::string_view kBlanks = " \t";

struct KindWord {
  std::string_view word;
  BrowserKind kind;
};

constexpr KindWord kKinds[] = {
    {"chromium", BrowserKind::chromium},
    {"firefox", BrowserKind::firefox},
};

bool holdsControl(std::string_view s) {
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// One line's folder, or why it cannot be used.
struct LineRead {
  bool ignored = false;
  DeclaredFolder folder{};
  std::optional<Sentence> why;
};

LineRead readLine(std::string_view line, const std::string& home) {
  LineRead read;
  const std::size_t start = line.find_first_not_of(kBlanks);
  if (start == std::string_view::npos || line[start] == '#') {
    read.ignored = true;
    return read;
  }
  line.remove_prefix(start);
  const std::size_t end = line.find_first_of(kBlanks);
  const std::string_view word = line.substr(0, end);
  const KindWord* kind = nullptr;
  for (const KindWord& k : kKinds)
    if (k.word == word) kind = &k;
  if (kind == nullptr) {
    read.why = Sentence{sentences::kNoKind, {}};
    return read;
  }
  std::string_view folder = end == std::string_view::npos ? std::string_view() : line.substr(end);
  const std::size_t first = folder.find_first_not_of(kBlanks);
  folder = first == std::string_view::npos ? std::string_view() : folder.substr(first);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty()) {
    read.why = Sentence{sentences::kNoFolder, {std::string(word)}};
    return read;
  }
  if (holdsControl(folder)) {
    read.why = Sentence{sentences::kControlCharacter, {}};
    return read;
  }
  std::string path;
  if (folder.front() == '/') {
    path = folder;
  } else if (folder.substr(0, 2) == "~/") {
    path = platform::joinPath(home, folder.substr(2));
  } else {
    read.why = Sentence{sentences::kNotAbsolute, {}};
    return read;
  }
  read.folder = {kind->kind, std::move(path), 0};
  return read;
}

// The folders no manifest goes into, as the system reaches them.
struct Forbidden {
  Forbidden(const platform::FileSystem& files, const std::string& homeFolder,
            const std::string& bundleRoot)
      : home(homeFolder),
        bundle(bundleRoot),
        resolvedBundle(bundleRoot.empty() ? "" : platform::resolvedPath(files, bundleRoot)) {
    for (std::size_t i = 0; i < std::size(kSandboxes); ++i) {
      sandboxes[i] = platform::joinPath(home, kSandboxes[i]);
      resolvedSandboxes[i] = platform::resolvedPath(files, sandboxes[i]);
    }
  }
  static constexpr const char* kSandboxes[] = {".var/app", "snap"};
  std::string home;
  std::string bundle;
  std::string resolvedBundle;
  std::string sandboxes[std::size(kSandboxes)];
  std::string resolvedSandboxes[std::size(kSandboxes)];
};

// A directory is at `path`, links followed. The name's own entry, which the
// trust rule looks at anyway, tells unless it is a link.
bool isFolder(const platform::FileSystem& files, const std::string& path) {
  const platform::Result<platform::EntryInfo> entry = files.entryInfo(path);
  if (entry && entry.value().kind != platform::EntryInfo::Kind::link)
    return entry.value().kind == platform::EntryInfo::Kind::directory;
  if (!entry && (entry.code() == ENOENT || entry.code() == ENOTDIR)) return false;
  return files.isDirectory(path);
}

// Why the disk rules refuse `folder`, resolved as `resolved`, if they do.
std::optional<Sentence> refusal(const platform::FileSystem& files, const std::string& folder,
                                const std::string& resolved, const Forbidden& forbidden) {
  for (std::size_t i = 0; i < std::size(Forbidden::kSandboxes); ++i) {
    const char* sandbox = Forbidden::kSandboxes[i];
    if (platform::isWithin(folder, forbidden.sandboxes[i]) ||
        platform::isWithin(resolved, forbidden.resolvedSandboxes[i]))
      return Sentence{sentences::kInsideSandbox, {"~/" + std::string(sandbox)}};
  }
  if (!forbidden.bundle.empty() && platform::isWithin(resolved, forbidden.resolvedBundle))
    return Sentence{sentences::kInsideBundle, {platform::text::escaped(forbidden.bundle)}};
  // The folder may not exist yet: whoever can change its nearest part that
  // does could put their own manifest there.
  std::string existing = folder;
  while (!isFolder(files, existing)) {
    const std::string parent = platform::parentPath(existing);
    if (parent == existing || parent == ".") break;
    existing = parent;
  }
  const platform::PathTrust trust = platform::examinePath(files, existing);
  if (trust.trusted()) return std::nullopt;
  return trustFinding(trust);
}

}  // namespace

std::optional<Sentence> folderRefusal(const platform::FileSystem& disk, const std::string& folder,
                                      const std::string& home, const std::string& bundleRoot) {
  // The folder, the sandboxes and the bundle share their upper folders:
  // each is looked at once.
  std::optional<platform::RememberingFileSystem> made;
  const platform::FileSystem& files = platform::RememberingFileSystem::over(disk, made);
  return refusal(files, folder, platform::resolvedPath(files, folder),
                 Forbidden(files, home, bundleRoot));
}

platform::Location foldersFileLocation(platform::Layout layout) {
  if (layout == platform::Layout::macos)
    return {platform::Base::appSupport, TESSAVIN_APP_NAME "/folders"};
  return {platform::Base::configHome, "tessavin-browser-helper/folders"};
}

FoldersFile parseFolders(std::string_view text, const std::string& home) {
  FoldersFile parsed;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    LineRead read = readLine(line, home);
    if (read.ignored) continue;
    if (read.why) {
      parsed.notes.push_back({number, std::move(*read.why)});
      continue;
    }
    read.folder.line = number;
    parsed.folders.push_back(std::move(read.folder));
  }
  return parsed;
}

FoldersFile readFoldersFile(const platform::FileSystem& disk, const std::string& path,
                            const std::string& home, const FolderRules& rules) {
  // The lines' folders, the table's and the file share their upper folders:
  // each folder is judged once, however many lines lie below it.
  std::optional<platform::RememberingFileSystem> made;
  const platform::FileSystem& files = platform::RememberingFileSystem::over(disk, made);
  FoldersFile file;
  file.path = path;
  auto bytes = files.readRegularFile(path, kFoldersFileSizeLimit);
  if (!bytes) {
    // A file that cannot be there (no such name, a file where a folder goes,
    // a path too long) is no file; one that is there but unread is said.
    const int code = bytes.code();
    if (code == EINVAL)
      file.notes.push_back({0, {sentences::kNotRegular, {}}});
    else if (code == EFBIG)
      file.notes.push_back(
          {0, {sentences::kLargerThan, {std::to_string(kFoldersFileSizeLimit >> 20)}}});
    else if (code != ENOENT && code != ENOTDIR && code != ENAMETOOLONG)
      file.notes.push_back({0, {sentences::kAsItIs, {std::string(std::strerror(code))}}});
    return file;
  }
  // Whoever can change the file chooses where manifests go.
  if (const platform::PathTrust trust = platform::examinePath(files, path); !trust.trusted()) {
    file.notes.push_back({0, trustFinding(trust)});
    return file;
  }
  FoldersFile parsed = parseFolders(bytes.value().bytes, home);
  file.notes = std::move(parsed.notes);
  // Every folder as the system reaches it, so that two spellings of one
  // folder, or a link to it, are one folder. Each is looked up by its text,
  // the first row or line that takes it deciding.
  std::unordered_map<std::string, const FolderRules::Taken*> taken;
  if (!parsed.folders.empty())
    for (const FolderRules::Taken& row : rules.table)
      taken.emplace(platform::resolvedPath(files, row.folder), &row);
  std::optional<Forbidden> forbidden;
  if (!parsed.folders.empty()) forbidden.emplace(files, home, rules.bundleRoot);
  std::unordered_map<std::string, const DeclaredFolder*> declared;
  std::vector<DeclaredFolder> usable;
  for (const DeclaredFolder& folder : parsed.folders) {
    std::string resolved = platform::resolvedPath(files, folder.folder);
    std::optional<Sentence> why;
    if (const auto row = taken.find(resolved); row != taken.end()) {
      if (row->second->kind == folder.kind) continue;
      why = Sentence{sentences::kOtherKindOfBrowser, {row->second->name}};
    } else if (const auto line = declared.find(resolved); line != declared.end()) {
      if (line->second->kind == folder.kind) continue;
      why = Sentence{sentences::kOtherKindOfLine, {std::to_string(line->second->line)}};
    }
    if (!why) why = refusal(files, folder.folder, resolved, *forbidden);
    if (why) {
      file.notes.push_back({folder.line, std::move(*why)});
      continue;
    }
    declared.emplace(std::move(resolved), &folder);
    usable.push_back(folder);
  }
  file.folders = std::move(usable);
  // Notes in the order of their lines, as the user reads the file.
  std::stable_sort(file.notes.begin(), file.notes.end(),
                   [](const FoldersNote& a, const FoldersNote& b) { return a.line < b.line; });
  return file;
}

}  // namespace tessavin
