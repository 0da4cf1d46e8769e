// A file system that answers each lookup once: for one judgement of many
// paths (every line of a folders file, one folder with the sandboxes and
// the bundle it must keep clear of), where the paths share their upper
// folders and each shared folder should be looked at once, not once per
// path.
//
// What a name is (entryInfo, isDirectory, ownerOf, realPath), who may write
// it (writersOf) and who is in a group (membersOf) are asked of the wrapped
// file system the first time and remembered; everything else goes through
// as it is. A path's resolution is put together from its folders' own: the
// real path of "/a/b" is that of "/a" and the name "b" when entryInfo()
// shows "/a/b" is no link (only a link's, or a path with ".", "..", doubled
// or trailing slashes, is asked of the wrapped realPath()), so resolving a
// thousand folders below one parent looks at that parent once; and below a
// name that entryInfo() found missing, or a file, nothing is asked. The answers are those of the
// moment each was first asked, so one of these lives only as long as one judgement; it is not for
// several threads at once.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_REMEMBERING_FILE_SYSTEM_H
#define TESSAVIN_CONNECTOR_PLATFORM_REMEMBERING_FILE_SYSTEM_H

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "connector/platform/file_system.h"

namespace tessavin::platform {

class RememberingFileSystem final : public FileSystem {
 public:
  // `files` must outlive this.
  explicit RememberingFileSystem(const FileSystem& files) : files_(files) {}

  // `files` itself when it already remembers (a judgement within a longer
  // one then shares its answers), otherwise one made in `made` over it.
  static const FileSystem& over(const FileSystem& files,
                                std::optional<RememberingFileSystem>& made) {
    if (dynamic_cast<const RememberingFileSystem*>(&files) != nullptr) return files;
    return made.emplace(files);
  }

  bool isDirectory(const std::string& path) const override;
  bool isExecutable(const std::string& path) const override { return files_.isExecutable(path); }
  std::optional<uid_t> ownerOf(const std::string& path) const override;
  Result<FileContent> readRegularFile(const std::string& path, std::size_t limit) const override {
    return files_.readRegularFile(path, limit);
  }
  Result<UniqueFd> openRegularFile(const std::string& path) const override {
    return files_.openRegularFile(path);
  }
  Result<> probeRead(const std::string& path, std::size_t limit) const override {
    return files_.probeRead(path, limit);
  }
  Result<std::vector<std::string>> listFolder(const std::string& path) const override {
    return files_.listFolder(path);
  }
  Result<Inode> createDirectories(const std::string& path) const override {
    return files_.createDirectories(path);
  }
  Result<> replaceFile(const std::string& path, std::string_view data, const Inode* folder,
                       const FileIdentity* previous) const override {
    return files_.replaceFile(path, data, folder, previous);
  }
  Result<> removeFile(const std::string& path, const FileIdentity& previous) const override {
    return files_.removeFile(path, previous);
  }
  Result<EntryInfo> entryInfo(const std::string& path) const override;
  Result<std::string> realPath(const std::string& path) const override;
  Writers writersOf(const std::string& path, const EntryInfo& entry) const override;
  GroupMembers membersOf(gid_t group, uid_t owner) const override;

 private:
  // Looked up by a part of a path, without copying it.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <typename T>
  using ByPath = std::unordered_map<std::string, T, Hash, std::equal_to<>>;

  // The remembered answers, by reference: an entry of an unordered map
  // stays where it is.
  const Result<EntryInfo>& entry(std::string_view path) const;
  const Result<std::string>& real(std::string_view path) const;

  const FileSystem& files_;
  mutable ByPath<Result<EntryInfo>> entries_;
  mutable ByPath<Result<std::string>> realPaths_;
  mutable ByPath<bool> directories_;
  mutable ByPath<std::optional<uid_t>> owners_;
  mutable ByPath<Writers> writers_;
  mutable std::map<std::pair<gid_t, uid_t>, GroupMembers> members_;
};

}  // namespace tessavin::platform

#endif
