#include "connector/folders_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "connector/helper_error.h"
#include "connector/platform/files.h"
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

// `path` is `folder` or lies inside it.
bool within(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// Why the disk rules refuse `folder`, if they do.
std::optional<Sentence> refusal(const platform::FileSystem& files, const std::string& folder,
                                const std::string& home) {
  for (const char* sandbox : {".var/app", "snap"}) {
    if (within(folder, platform::joinPath(home, sandbox)))
      return Sentence{sentences::kInsideSandbox, {"~/" + std::string(sandbox)}};
  }
  // The folder may not exist yet: whoever can change its nearest part that
  // does could put their own manifest there.
  std::string existing = folder;
  while (!files.isDirectory(existing)) {
    const std::string parent = platform::parentPath(existing);
    if (parent == existing || parent == ".") break;
    existing = parent;
  }
  const platform::PathTrust trust = platform::examinePath(files, existing);
  if (trust.trusted()) return std::nullopt;
  return trustFinding(trust);
}

}  // namespace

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

FoldersFile readFoldersFile(const platform::FileSystem& files, const std::string& path,
                            const std::string& home) {
  FoldersFile file;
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
    file.path = path;
    return file;
  }
  FoldersFile parsed = parseFolders(bytes.value().bytes, home);
  file.path = path;
  file.notes = std::move(parsed.notes);
  for (DeclaredFolder& folder : parsed.folders) {
    if (std::optional<Sentence> why = refusal(files, folder.folder, home))
      file.notes.push_back({folder.line, std::move(*why)});
    else
      file.folders.push_back(std::move(folder));
  }
  // Notes in the order of their lines, as the user reads the file.
  std::stable_sort(file.notes.begin(), file.notes.end(),
                   [](const FoldersNote& a, const FoldersNote& b) { return a.line < b.line; });
  return file;
}

}  // namespace tessavin
