// The one way the connector and the host reach the disk. Paths are byte
// strings. Every operation that can fail answers a Result: the value, or a
// Failure that says what was being done to which file and why it failed.
//
// posixFileSystem() is the real one; tests hand the Connector another (see
// testing/faulty_file_system.h) to make chosen calls fail.
#ifndef TESSAVIN_CONNECTOR_PLATFORM_FILE_SYSTEM_H
#define TESSAVIN_CONNECTOR_PLATFORM_FILE_SYSTEM_H

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "connector/platform/io.h"

namespace tessavin::platform {

// Why a file operation failed: what was being done, to which file, the
// errno behind it, and, where the errno alone would mislead, a fixed reason.
// The connector turns it into the sentence the user reads.
class Failure {
 public:
  enum class Action { open, read, save, remove, createFolder };
  enum class Reason {
    system,            // the errno says it
    changedMeanwhile,  // another program moved or replaced the file meanwhile
    notRegular,        // a FIFO, socket or device where a file was wanted
  };

  Failure() = default;
  Failure(int code, Action action, std::string path, Reason reason = Reason::system)
      : code_(code), action_(action), reason_(reason), path_(std::move(path)) {}

  int code() const { return code_; }
  Action action() const { return action_; }
  Reason reason() const { return reason_; }
  const std::string& path() const { return path_; }

 private:
  int code_ = 0;
  Action action_ = Action::open;
  Reason reason_ = Reason::system;
  std::string path_;
};

// A value of T, or the Failure that kept it from being made.
template <typename T = std::monostate>
class Result {
 public:
  Result() requires std::is_same_v<T, std::monostate> : value_(T{}) {}
  Result(T value) : value_(std::move(value)) {}            // NOLINT: implicit on purpose
  Result(Failure failure) : value_(std::move(failure)) {}  // NOLINT

  bool ok() const { return std::holds_alternative<T>(value_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(value_); }
  const T& value() const { return std::get<T>(value_); }
  const Failure& failure() const { return std::get<Failure>(value_); }
  // 0 on success.
  int code() const { return ok() ? 0 : failure().code(); }

 private:
  std::variant<T, Failure> value_;
};

// A file's identity on its device.
struct Inode {
  dev_t device = 0;
  ino_t number = 0;
  bool operator==(const Inode&) const = default;
};

// Which file a read saw, so that acting on it later touches that file and
// no other: its folder, the name's own entry (a link stays a link) and what
// the name led to. The real file system also keeps the folder the read went
// through open for as long as a copy of this lives (`held`), so that a
// removal acts in that very folder without opening it again; equality
// compares the three identities only.
struct FileIdentity {
  Inode folder;
  Inode entry;
  Inode content;
  std::shared_ptr<const UniqueFd> held;
  bool operator==(const FileIdentity& other) const {
    return folder == other.folder && entry == other.entry && content == other.content;
  }
};

struct FileContent {
  std::string bytes;
  FileIdentity identity;
};

// What the name's own entry is (lstat: a link stays a link), as far as the
// question of who may change it goes.
struct EntryInfo {
  enum class Kind { directory, link, regular, other };
  Kind kind = Kind::other;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // the permission bits, set-id and sticky bits included (07777)
};

// Who, besides the owner and others, may change an entry that is not a link.
struct Writers {
  bool known = true;         // false: its access list could not be read
  bool ownGroup = false;     // the entry's own group
  std::vector<uid_t> users;  // named by its access list (the owner and root too, if named)
  std::vector<gid_t> groups;
  // Someone besides the owner and root, whatever the list's members: a
  // group whose membership the system cannot list whole (macOS's groups
  // nest, and a directory service answers lookups only).
  bool others = false;
};

// Who may be in a group besides a given owner: nobody, somebody, or nobody
// can tell, because the group and account databases cannot be listed whole
// (a directory service that answers lookups only).
enum class GroupMembers { onlyTheOwner, others, unlisted };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Exists and is a directory, links followed.
  virtual bool isDirectory(const std::string& path) const = 0;
  // Something exists at `path` and this process (its effective user) may
  // execute it.
  virtual bool isExecutable(const std::string& path) const = 0;
  // The user who owns what `path` leads to (links followed); none when it
  // cannot be examined, a missing file included.
  virtual std::optional<uid_t> ownerOf(const std::string& path) const = 0;

  // The whole content of the regular file at `path` (a link to one counts)
  // and which file it was. Never blocks: a FIFO, socket or device is refused
  // unread (EINVAL). More than `limit` bytes fail with EFBIG. A missing file
  // fails with ENOENT.
  virtual Result<FileContent> readRegularFile(const std::string& path, std::size_t limit) const = 0;

  // Opens the regular file at `path` (links followed) for reading without
  // blocking. A folder fails with EISDIR, a FIFO, socket or device with
  // EINVAL, unread.
  virtual Result<UniqueFd> openRegularFile(const std::string& path) const = 0;

  // Opens the regular file at `path`, reads at most `limit` bytes with one
  // read, discards them and closes it. Fails as openRegularFile() does, or
  // with the read's errno.
  virtual Result<> probeRead(const std::string& path, std::size_t limit) const = 0;

  // The names in the folder at `path` (links followed), "." and ".." left
  // out, in no particular order. A missing folder fails with ENOENT, a file
  // with ENOTDIR.
  virtual Result<std::vector<std::string>> listFolder(const std::string& path) const = 0;

  // Makes `path` and its missing parents (mode 0755 less the umask) and
  // answers the identity of the folder at `path` (its entry and content
  // fields). An existing directory, or a link to one, is no failure.
  virtual Result<Inode> createDirectories(const std::string& path) const = 0;

  // Replaces the file at `path` whole: a reader sees the old content or
  // `data`, never part of either. The folder must exist. The new file's mode
  // is 0644 less the umask, and a link at `path` is replaced, never written
  // through. With `folder`, the write happens only in that folder; with
  // `previous`, only while `path` is still the file that read saw; either
  // mismatch fails with kChangedMeanwhile. Nothing temporary is left on any
  // failure, nor when SIGINT, SIGTERM or SIGHUP arrive meanwhile (they take
  // effect once the file is in place); named temporaries for `path` that a
  // killed writer of this user left long ago are cleared. The folder is
  // synced after the rename; a failure of that sync alone is no failure.
  virtual Result<> replaceFile(const std::string& path, std::string_view data,
                               const Inode* folder = nullptr,
                               const FileIdentity* previous = nullptr) const = 0;

  // Removes the name `path` (a link, not what it points to), but only while
  // it is still the file that `previous`, a readRegularFile() of `path` on
  // this file system, saw, in the folder it held, and the folder's path
  // still leads to that folder. A name already gone is no failure: someone
  // else removed it.
  virtual Result<> removeFile(const std::string& path, const FileIdentity& previous) const = 0;

  // The entry `path` names, not followed if it is a link. Fails with the
  // errno (its sentence as for opening `path`): ENOENT when nothing is there,
  // ENOTDIR when a folder on the way is a file, EACCES when a folder on the
  // way may not be searched.
  virtual Result<EntryInfo> entryInfo(const std::string& path) const = 0;

  // The absolute path `path` leads to, every link on the way resolved and no
  // ".", ".." or doubled slash left. Fails with the errno (its sentence as
  // for opening `path`): ENOENT when it or anything on the way is missing or
  // a link leads nowhere, ELOOP for links in a circle.
  virtual Result<std::string> realPath(const std::string& path) const = 0;

  // Who besides the owner may write the entry at `path` (not a link), whose
  // entryInfo() is `entry`: its own group, by the mode or its access list,
  // and whom its access list names, where the mode's group bits let them
  // write. An entry without an access list, or on a file system without
  // them, is judged by its mode. Never fails: a list that cannot be read or
  // understood answers known = false.
  virtual Writers writersOf(const std::string& path, const EntryInfo& entry) const = 0;

  // Whether nobody but the account `owner` is in the group `group`: it is
  // that account's primary group, no entry of the group database with its
  // number (there may be several) lists another member, and no other
  // account has it as its primary group. others too when a lookup by number
  // finds no such owner or group; unlisted when the listing of either
  // database leaves the group or the owner out, so that others may be in it
  // for all one can tell.
  virtual GroupMembers membersOf(gid_t group, uid_t owner) const = 0;
};

// The real file system, relative to folder descriptors where that keeps a
// swapped folder or file from being acted on.
std::shared_ptr<const FileSystem> posixFileSystem();

// A failure of `action` on `path` with errno `code`, the errno saying why.
inline Failure failureOf(Failure::Action action, const std::string& path, int code) {
  return {code, action, path};
}

// The errno, and the sentence's reason, for a file replaced by another
// between its read and the change that was meant for it.
inline constexpr int kChangedMeanwhile = ESTALE;

}  // namespace tessavin::platform

#endif
