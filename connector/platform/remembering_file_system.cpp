#include "connector/platform/remembering_file_system.h"

#include "connector/platform/files.h"

namespace tessavin::platform {

namespace {

// "/a/b" as "/a" and "b"; npos for a path without a folder to split off.
std::size_t lastSlash(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string_view::npos : slash;
}

}  // namespace

const Result<EntryInfo>& RememberingFileSystem::entry(std::string_view path) const {
  if (auto known = entries_.find(path); known != entries_.end()) return known->second;
  std::string name(path);
  // Nothing lies below a folder that is not there, nor below a file: the
  // system's answer for the name is then known without asking.
  if (const std::size_t slash = lastSlash(path); slash != std::string_view::npos) {
    if (auto above = entries_.find(path.substr(0, slash)); above != entries_.end()) {
      const Result<EntryInfo>& parent = above->second;
      const int code = !parent ? parent.code()
                       : parent.value().kind == EntryInfo::Kind::regular ||
                               parent.value().kind == EntryInfo::Kind::other
                           ? ENOTDIR
                           : 0;
      if (code == ENOENT || code == ENOTDIR) {
        Failure failure = failureOf(Failure::Action::open, name, code);
        return entries_.emplace(std::move(name), std::move(failure)).first->second;
      }
    }
  }
  Result<EntryInfo> answer = files_.entryInfo(name);
  return entries_.emplace(std::move(name), std::move(answer)).first->second;
}

const Result<std::string>& RememberingFileSystem::real(std::string_view path) const {
  if (auto known = realPaths_.find(path); known != realPaths_.end()) return known->second;
  const auto remember = [&](Result<std::string> answer) -> const Result<std::string>& {
    return realPaths_.emplace(std::string(path), std::move(answer)).first->second;
  };
  if (path == "/") return remember(std::string("/"));
  const std::size_t slash = path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  const std::string_view parent = slash == 0 ? std::string_view("/") : path.substr(0, slash);
  // Only "<folder>/<name>" is put together here; "." and "..", doubled and
  // trailing slashes and relative paths are the system's to resolve.
  if (slash == std::string_view::npos || name.empty() || name == "." || name == ".." ||
      (parent.size() > 1 && parent.back() == '/'))
    return remember(files_.realPath(std::string(path)));
  const Result<std::string>& above = real(parent);
  if (!above) return remember(failureOf(Failure::Action::open, std::string(path), above.code()));
  const Result<EntryInfo>& found = entry(path);
  if (!found) return remember(failureOf(Failure::Action::open, std::string(path), found.code()));
  if (found.value().kind == EntryInfo::Kind::link)
    return remember(files_.realPath(std::string(path)));
  return remember(joinPath(above.value(), name));
}

Result<EntryInfo> RememberingFileSystem::entryInfo(const std::string& path) const {
  return entry(path);
}

Result<std::string> RememberingFileSystem::realPath(const std::string& path) const {
  return real(path);
}

bool RememberingFileSystem::isDirectory(const std::string& path) const {
  if (auto known = directories_.find(path); known != directories_.end()) return known->second;
  return directories_.emplace(path, files_.isDirectory(path)).first->second;
}

std::optional<uid_t> RememberingFileSystem::ownerOf(const std::string& path) const {
  if (auto known = owners_.find(path); known != owners_.end()) return known->second;
  return owners_.emplace(path, files_.ownerOf(path)).first->second;
}

Writers RememberingFileSystem::writersOf(const std::string& path, const EntryInfo& info) const {
  if (auto known = writers_.find(path); known != writers_.end()) return known->second;
  return writers_.emplace(path, files_.writersOf(path, info)).first->second;
}

GroupMembers RememberingFileSystem::membersOf(gid_t group, uid_t owner) const {
  const std::pair<gid_t, uid_t> key{group, owner};
  if (auto known = members_.find(key); known != members_.end()) return known->second;
  return members_.emplace(key, files_.membersOf(group, owner)).first->second;
}

}  // namespace tessavin::platform
