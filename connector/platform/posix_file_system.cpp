// The real file system. Changes happen relative to a descriptor of the
// folder, and a change meant for a file that was read first checks that the
// folder and the file are still the ones that read saw: another program may
// rename files or swap a folder for a link while we work.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "connector/platform/file_system.h"
#include "connector/platform/file_system_native.h"
#include "connector/platform/files.h"
#include "connector/platform/trust_native.h"

namespace tessavin::platform {

namespace {

constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;
// A named temporary of ours this old was left by a process that died while
// writing it (SIGKILL, a crash, a power cut); a live writer takes
// milliseconds.
constexpr time_t kStaleTemporarySeconds = 600;  // ten minutes

Inode inodeOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

bool statAt(int dir, const std::string& name, int flags, Inode* out) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, flags) != 0) return false;
  *out = inodeOf(st);
  return true;
}

Inode inodeOfFd(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? inodeOf(st) : Inode{};
}

Failure changedMeanwhile(Failure::Action action, const std::string& path) {
  return {kChangedMeanwhile, action, path, Failure::Reason::changedMeanwhile};
}

Failure notRegular(const std::string& path) {
  return {EINVAL, Failure::Action::read, path, Failure::Reason::notRegular};
}

// The folder that holds `path`, links followed, as a descriptor.
int openFolder(const std::string& path) {
  return retryOnInterrupt(
      [&] { return ::open(parentPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

// O_NONBLOCK: opening a FIFO without a writer must not wait for one.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// `fd` refers to a regular file; otherwise the failure, and a folder or a
// FIFO or device is refused without being read.
Result<> checkRegular(int fd, const std::string& path, struct stat* st) {
  if (::fstat(fd, st) != 0) return failureOf(Failure::Action::read, path, errno);
  if (S_ISDIR(st->st_mode)) return failureOf(Failure::Action::read, path, EISDIR);
  // A FIFO or device could wait, or hand over someone else's data.
  if (!S_ISREG(st->st_mode)) return notRegular(path);
  return {};
}

// The whole of the regular file open at `fd`, `st` its fstat, within
// `limit` bytes.
Result<> readOpened(int fd, const std::string& path, const struct stat& st, std::size_t limit,
                    std::string* out) {
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit)
    return failureOf(Failure::Action::read, path, EFBIG);
  // The limit holds for a file that grows while it is read, too.
  if (int code = readAllExpecting(fd, out, static_cast<std::size_t>(st.st_size), limit); code != 0)
    return failureOf(Failure::Action::read, path, code);
  return {};
}

// SIGINT, SIGTERM and SIGHUP wait while one of these exists: a temporary is
// then never left behind by them. Whatever arrived meanwhile takes effect
// when the previous mask comes back.
class TerminationHeld {
 public:
  TerminationHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationHeld(const TerminationHeld&) = delete;
  TerminationHeld& operator=(const TerminationHeld&) = delete;

 private:
  sigset_t previous_{};
};

bool isOurTemporary(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  return entry.size() > prefix.size() + 4 && entry.compare(0, prefix.size(), prefix) == 0 &&
         entry.compare(entry.size() - 4, 4, ".tmp") == 0;
}

// Removes the named temporaries for `name` that a killed writer of this
// user left in the folder long ago. Links, other users' files and files
// with other names stay.
void clearStaleTemporaries(int dir, const std::string& name) {
  int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return;
  }
  const time_t now = ::time(nullptr);
  while (const dirent* e = ::readdir(listing)) {
    const std::string entry = e->d_name;
    if (!isOurTemporary(entry, name)) continue;
    struct stat st {};
    if (::fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid() && st.st_nlink == 1 && now - st.st_mtime > kStaleTemporarySeconds)
      ::unlinkat(dir, entry.c_str(), 0);
  }
  ::closedir(listing);
}

// A temporary file in the folder `dir`: unnamed while it is written where
// the file system allows it (nothing is left if we die), named otherwise.
struct Temporary {
  UniqueFd fd;
  std::string name;  // its name in the folder; empty while unnamed
  bool unnamed = false;
};

Result<Temporary> createTemporary(int dir, const std::string& folderPath, const std::string& name,
                                  const std::string& path) {
  Temporary t;
  // The folder we hold, by a path: an unnamed file is linked into it by way
  // of that path, and a named one made in it.
  const std::string base = native::descriptorPath(dir);
  if (!base.empty()) {
    // The mode is masked by the umask, as any new file's.
    t.fd = UniqueFd(retryOnInterrupt([&] { return native::openUnnamed(dir, kFileMode); }));
    if (t.fd.valid()) {
      t.unnamed = true;
      return t;
    }
    // EISDIR: a kernel without unnamed files; EOPNOTSUPP: a file system without.
    if (errno != EISDIR && errno != EOPNOTSUPP)
      return failureOf(Failure::Action::save, path, errno);
  }

  std::string pattern = (base.empty() ? folderPath : base) + "/." + name + ".XXXXXX.tmp";
  t.fd = UniqueFd(retryOnInterrupt([&] { return ::mkostemps(pattern.data(), 4, O_CLOEXEC); }));
  if (!t.fd.valid()) return failureOf(Failure::Action::save, path, errno);
  t.name = fileName(pattern);
  Inode there;
  if (!statAt(dir, t.name, AT_SYMLINK_NOFOLLOW, &there) || !(there == inodeOfFd(t.fd.get()))) {
    // The folder was swapped between our open and mkostemps: take our file
    // back out of the other folder, and nothing else.
    Inode atPattern;
    if (statAt(AT_FDCWD, pattern, AT_SYMLINK_NOFOLLOW, &atPattern) &&
        atPattern == inodeOfFd(t.fd.get()))
      ::unlink(pattern.c_str());
    return changedMeanwhile(Failure::Action::save, path);
  }
  if (::fchmod(t.fd.get(), kFileMode & ~native::currentUmask()) != 0) {
    int code = errno;
    ::unlinkat(dir, t.name.c_str(), 0);
    return failureOf(Failure::Action::save, path, code);
  }
  return t;
}

// Gives the unnamed temporary a name in the folder, so that it can be
// renamed over the target.
int nameTemporary(int dir, Temporary* t, const std::string& name) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    // A taken name only moves us on to the next.
    const int code = native::linkUnnamed(t->fd.get(), dir, candidate);
    if (code == 0) {
      t->name = candidate;
      return 0;
    }
    if (code != EEXIST) return code;
  }
  return EEXIST;
}

// Still the file that the read saw, under `name` in `dir`; `entry` is the
// name's own fstatat, a link not followed. Only a link needs a second look
// for what it leads to.
bool stillThere(int dir, const std::string& name, const struct stat& entry,
                const FileIdentity& previous) {
  if (!(inodeOf(entry) == previous.entry)) return false;
  if (!S_ISLNK(entry.st_mode)) return inodeOf(entry) == previous.content;
  Inode content;
  return statAt(dir, name, 0, &content) && content == previous.content;
}

bool stillThere(int dir, const std::string& name, const FileIdentity& previous) {
  struct stat entry {};
  return ::fstatat(dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         stillThere(dir, name, entry, previous);
}

EntryInfo entryInfoOf(const struct stat& st) {
  EntryInfo info;
  info.kind = S_ISDIR(st.st_mode)   ? EntryInfo::Kind::directory
              : S_ISLNK(st.st_mode) ? EntryInfo::Kind::link
              : S_ISREG(st.st_mode) ? EntryInfo::Kind::regular
                                    : EntryInfo::Kind::other;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.mode = static_cast<mode_t>(st.st_mode & 07777);
  return info;
}

class PosixFileSystem final : public FileSystem {
 public:
  bool isDirectory(const std::string& path) const override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool isExecutable(const std::string& path) const override {
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
  }

  std::optional<uid_t> ownerOf(const std::string& path) const override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_uid;
  }

  Result<FileContent> readRegularFile(const std::string& path, std::size_t limit) const override {
    UniqueFd dir(openFolder(path));
    if (!dir.valid()) return failureOf(Failure::Action::open, path, errno);
    const std::string name = fileName(path);
    FileContent content;
    content.identity.folder = inodeOfFd(dir.get());
    // Opened without following a link, the file is the entry itself, and
    // one fstat tells both; only a link needs a look at the entry of its own.
    bool link = false;
    UniqueFd file(retryOnInterrupt(
        [&] { return ::openat(dir.get(), name.c_str(), kReadFlags | O_NOFOLLOW); }));
    if (!file.valid() && errno == ELOOP) {
      link = true;
      file =
          UniqueFd(retryOnInterrupt([&] { return ::openat(dir.get(), name.c_str(), kReadFlags); }));
    }
    if (!file.valid()) return failureOf(Failure::Action::open, path, errno);
    struct stat st {};
    if (auto regular = checkRegular(file.get(), path, &st); !regular) return regular.failure();
    content.identity.content = inodeOf(st);
    if (link)
      statAt(dir.get(), name, AT_SYMLINK_NOFOLLOW, &content.identity.entry);
    else
      content.identity.entry = content.identity.content;
    if (auto read = readOpened(file.get(), path, st, limit, &content.bytes); !read)
      return read.failure();
    content.identity.held = std::make_shared<const UniqueFd>(std::move(dir));
    return content;
  }

  Result<UniqueFd> openRegularFile(const std::string& path) const override {
    UniqueFd file(retryOnInterrupt([&] { return ::open(path.c_str(), kReadFlags); }));
    if (!file.valid()) return failureOf(Failure::Action::open, path, errno);
    struct stat st {};
    if (auto regular = checkRegular(file.get(), path, &st); !regular) return regular.failure();
    return file;
  }

  Result<> probeRead(const std::string& path, std::size_t limit) const override {
    auto file = openRegularFile(path);
    if (!file) return file.failure();
    char buffer[64];
    if (readSome(file.value().get(), buffer, limit < sizeof buffer ? limit : sizeof buffer) < 0)
      return failureOf(Failure::Action::read, path, errno);
    return {};
  }

  Result<std::vector<std::string>> listFolder(const std::string& path) const override {
    UniqueFd dir(
        retryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!dir.valid()) return failureOf(Failure::Action::open, path, errno);
    DIR* stream = ::fdopendir(dir.get());
    if (stream == nullptr) return failureOf(Failure::Action::open, path, errno);
    dir.release();
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
      errno = 0;
    }
    const int code = errno;
    ::closedir(stream);
    if (code != 0) return failureOf(Failure::Action::read, path, code);
    return names;
  }

  Result<Inode> createDirectories(const std::string& path) const override {
    if (auto made = makeFolders(path); !made) return made.failure();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
      return failureOf(Failure::Action::createFolder, path, errno);
    return inodeOf(st);
  }

  Result<> replaceFile(const std::string& path, std::string_view data, const Inode* folder,
                       const FileIdentity* previous) const override {
    UniqueFd dir(openFolder(path));
    if (!dir.valid()) return failureOf(Failure::Action::save, path, errno);
    const Inode held = inodeOfFd(dir.get());
    if ((folder != nullptr && !(held == *folder)) ||
        (previous != nullptr && !(held == previous->folder)))
      return changedMeanwhile(Failure::Action::save, path);
    const std::string name = fileName(path);
    clearStaleTemporaries(dir.get(), name);

    const TerminationHeld termination;
    auto created = createTemporary(dir.get(), parentPath(path), name, path);
    if (!created) return created.failure();
    Temporary& t = created.value();
    auto fail = [&](Failure failure) -> Result<> {
      t.fd.reset();
      if (!t.name.empty()) ::unlinkat(dir.get(), t.name.c_str(), 0);
      return failure;
    };
    if (int code = writeAll(t.fd.get(), data); code != 0)
      return fail(failureOf(Failure::Action::save, path, code));
    if (int code = native::syncToDisk(t.fd.get()); code != 0)
      return fail(failureOf(Failure::Action::save, path, code));
    if (t.unnamed) {
      if (int code = nameTemporary(dir.get(), &t, name); code != 0)
        return fail(failureOf(Failure::Action::save, path, code));
    }
    // A delayed write error may come only now.
    if (int code = t.fd.reset(); code != 0)
      return fail(failureOf(Failure::Action::save, path, code));
    if (previous != nullptr && !stillThere(dir.get(), name, *previous))
      return fail(changedMeanwhile(Failure::Action::save, path));
    if (::renameat(dir.get(), t.name.c_str(), dir.get(), name.c_str()) != 0)
      return fail(failureOf(Failure::Action::save, path, errno));
    // The rename lasts through a power cut only once the folder is synced.
    // Its failure is not the write's: the new file is in place and every
    // reader sees it.
    native::syncToDisk(dir.get());
    return {};
  }

  Result<> removeFile(const std::string& path, const FileIdentity& previous) const override {
    // The folder the read went through, while its path still leads there.
    if (!previous.held || !previous.held->valid())
      return changedMeanwhile(Failure::Action::remove, path);
    struct stat folder {};
    if (::stat(parentPath(path).c_str(), &folder) != 0)
      return failureOf(Failure::Action::remove, path, errno);
    if (!(inodeOf(folder) == previous.folder))
      return changedMeanwhile(Failure::Action::remove, path);
    const int dir = previous.held->get();
    const std::string name = fileName(path);
    struct stat entry {};
    if (::fstatat(dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Result<>() : changedMeanwhile(Failure::Action::remove, path);
    if (!stillThere(dir, name, entry, previous))
      return changedMeanwhile(Failure::Action::remove, path);
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
      return failureOf(Failure::Action::remove, path, errno);
    return {};
  }

  Result<EntryInfo> entryInfo(const std::string& path) const override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return failureOf(Failure::Action::open, path, errno);
    return entryInfoOf(st);
  }

  Result<std::string> realPath(const std::string& path) const override {
    std::unique_ptr<char, decltype(&free)> real(::realpath(path.c_str(), nullptr), &free);
    if (!real) return failureOf(Failure::Action::open, path, errno);
    return std::string(real.get());
  }

  Writers writersOf(const std::string& path, const EntryInfo& entry) const override {
    // The system's own half: the access lists differ between the systems.
    return platform::writersOf(path, entry);
  }

  GroupMembers membersOf(gid_t group, uid_t owner) const override {
    const passwd* account = ::getpwuid(owner);
    if (account == nullptr || account->pw_gid != group) return GroupMembers::others;
    const std::string name = account->pw_name;  // the next lookup reuses the entry
    if (::getgrgid(group) == nullptr) return GroupMembers::others;
    GroupMembers members = GroupMembers::onlyTheOwner;
    bool groupListed = false;
    ::setgrent();
    while (const struct group* entry = ::getgrent()) {
      if (entry->gr_gid != group) continue;
      groupListed = true;
      for (char* const* member = entry->gr_mem; member != nullptr && *member != nullptr; ++member)
        if (name != *member) members = GroupMembers::others;
      if (members == GroupMembers::others) break;
    }
    ::endgrent();
    if (members == GroupMembers::others) return members;
    bool ownerListed = false;
    ::setpwent();
    while (const passwd* other = ::getpwent()) {
      if (other->pw_uid == owner) ownerListed = true;
      if (other->pw_gid == group && other->pw_uid != owner) {
        members = GroupMembers::others;
        break;
      }
    }
    ::endpwent();
    if (members == GroupMembers::others) return members;
    return groupListed && ownerListed ? members : GroupMembers::unlisted;
  }

 private:
  Result<> makeFolders(const std::string& path) const {
    if (path.empty() || isDirectory(path)) return {};
    std::string parent = parentPath(path);
    if (parent != path && parent != "." && parent != "/") {
      if (auto made = makeFolders(parent); !made) return made;
    }
    if (::mkdir(path.c_str(), kFolderMode) == 0) return {};
    int code = errno;
    // Another process may have made it between our test and our mkdir.
    if (code == EEXIST && isDirectory(path)) return {};
    if (code == EEXIST) code = ENOTDIR;
    return failureOf(Failure::Action::createFolder, path, code);
  }
};

}  // namespace

std::shared_ptr<const FileSystem> posixFileSystem() {
  static const std::shared_ptr<const FileSystem> real = std::make_shared<PosixFileSystem>();
  return real;
}

}  // namespace tessavin::platform
