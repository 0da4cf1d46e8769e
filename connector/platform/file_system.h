// The one way the connector and the host reach the disk. Paths are byte
// strings. Every operation that can fail answers a Result: the value, or a
// Failure with the errno and the sentence shown to the user, which names the
// file and the system's reason ("Could not save “…/x.json”: Permission
// denied.").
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
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "connector/platform/io.h"
#include "connector/platform/sentence.h"

namespace tessavin::platform {

// Why a file operation failed: the errno behind it, and the sentence that
// names the file and the reason. Most failures are looked at only for their
// code (an absent file is often the answer), so the sentence of one made by
// failureOf() is written only when asked for.
class Failure {
 public:
  Failure() = default;
  // A failure whose sentence is given whole.
  Failure(int code, Sentence sentence) : code_(code), made_(std::move(sentence)) {}
  // "Could not <action> “<path>”: <reason>.", `action` one of "open",
  // "read", "save", "remove" and "create the folder", `reason` a fixed
  // reason of the sentences' table, or the system's text for `code` when
  // null. `action` and `reason` must outlive the Failure (the literals they
  // are).
  Failure(int code, const char* action, std::string path, const char* reason = nullptr)
      : code_(code), action_(action), reason_(reason), path_(std::move(path)) {}

  int code() const { return code_; }
  // The sentence in English.
  std::string sentence() const { return parts().text(); }
  // The sentence's frame and the texts that fill it.
  Sentence parts() const;

 private:
  int code_ = 0;
  const char* action_ = nullptr;  // null: made_ is the sentence
  const char* reason_ = nullptr;
  std::string path_;
  std::optional<Sentence> made_;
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

// The same Failure thrown: what() is the sentence. connectAll() throws it.
class FileError : public std::runtime_error {
 public:
  FileError(std::string path, const Failure& failure)
      : FileError(std::move(path), failure.code(), failure.parts()) {}
  const std::string& path() const { return path_; }
  const Sentence& sentence() const { return sentence_; }
  // The errno value behind the failure.
  int code() const { return code_; }

 private:
  FileError(std::string path, int code, Sentence sentence)
      : std::runtime_error(sentence.text()),
        path_(std::move(path)),
        code_(code),
        sentence_(std::move(sentence)) {}
  std::string path_;
  int code_;
  Sentence sentence_;
};

// A file's identity on its device.
struct Inode {
  dev_t device = 0;
  ino_t number = 0;
  bool operator==(const Inode&) const = default;
};

// Which file a read saw, so that acting on it later touches that file and
// no other: its folder, the name's own entry (a link stays a link) and what
// the name led to.
struct FileIdentity {
  Inode folder;
  Inode entry;
  Inode content;
  bool operator==(const FileIdentity&) const = default;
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
  // it is still the file that `previous` saw, in the same folder. A name
  // already gone is no failure: someone else removed it.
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

// The sentence for a failure of `action` ("open", "read", "save", "remove",
// "create the folder") on `path` with errno `code`.
std::string describeFailure(const std::string& action, const std::string& path, int code);
// The same as a Failure, its sentence made when asked for. `action` is a
// literal.
Failure failureOf(const char* action, const std::string& path, int code);

// The errno, and the sentence's reason, for a file replaced by another
// between its read and the change that was meant for it.
inline constexpr int kChangedMeanwhile = ESTALE;

}  // namespace tessavin::platform

#endif
