#include "connector/platform/trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "connector/platform/file_system.h"
#include "connector/platform/trust_native.h"

namespace tessavin::platform {

bool writableByAdminsOnly(const EntryInfo& entry, gid_t admins) {
  return entry.kind == EntryInfo::Kind::directory && entry.owner == 0 && entry.group == admins &&
         (entry.mode & S_IWOTH) == 0;
}

namespace {

// Links followed in one examination. The system resolves each link whole, so
// more than a few only happen when links are swapped while we look.
constexpr int kMaxLinks = 8;

bool ownedByUs(const EntryInfo& entry) { return entry.owner == 0 || entry.owner == ::geteuid(); }

bool sharedButSticky(const EntryInfo& entry) {
  return entry.kind == EntryInfo::Kind::directory && (entry.mode & S_ISVTX) != 0 &&
         entry.owner == 0;
}

// How one entry fares: the verdict on the whole path when it fails;
// otherwise it passes, perhaps only as a sticky shared folder.
struct Judgement {
  std::optional<PathTrust::Verdict> fails;
  bool passedAsShared = false;
};

constexpr Judgement kPasses{};

Judgement failsAs(PathTrust::Verdict verdict) { return {verdict, false}; }

// What others may write fails an entry with `verdict`, unless it is a
// sticky shared folder, whose entries only their owners can replace.
Judgement unlessShared(bool shared, PathTrust::Verdict verdict) {
  return shared ? Judgement{std::nullopt, true} : failsAs(verdict);
}

// What one examination carries from entry to entry.
class Examination {
 public:
  explicit Examination(const FileSystem& files) : files_(files) {}

  // Examines `at`, an absolute path in plain form, and the entries above it
  // up to but not including `stop` (up to and including "/" when `stop` is
  // empty). `isFile`: `at` is the file itself, not a folder on the way.
  // `mayBeMissing`: entries that do not exist are passed over.
  PathTrust walk(std::string at, const std::string& stop, bool isFile, bool mayBeMissing);

 private:
  Judgement judge(const std::string& at, const EntryInfo& entry, bool isFile);
  GroupMembers membersRemembered(gid_t group, uid_t owner);

  const FileSystem& files_;
  int linksLeft_ = kMaxLinks;
  // The last group asked about: the folders of one bundle share one.
  bool remembered_ = false;
  uid_t rememberedOwner_ = 0;
  gid_t rememberedGroup_ = 0;
  GroupMembers rememberedAnswer_ = GroupMembers::others;
};

PathTrust refused(PathTrust::Verdict verdict, std::string at) {
  PathTrust result;
  result.verdict = verdict;
  result.culprit = std::move(at);
  return result;
}

GroupMembers Examination::membersRemembered(gid_t group, uid_t owner) {
  if (!remembered_ || rememberedOwner_ != owner || rememberedGroup_ != group) {
    rememberedAnswer_ = files_.membersOf(group, owner);
    rememberedOwner_ = owner;
    rememberedGroup_ = group;
    remembered_ = true;
  }
  return rememberedAnswer_;
}

Judgement Examination::judge(const std::string& at, const EntryInfo& entry, bool isFile) {
  using Verdict = PathTrust::Verdict;
  if (!ownedByUs(entry)) return failsAs(Verdict::changeable);
  const bool shared = !isFile && sharedButSticky(entry);
  if ((entry.mode & S_IWOTH) != 0) return unlessShared(shared, Verdict::changeable);
  const Writers writers = files_.writersOf(at, entry);
  if (!writers.known) return failsAs(Verdict::unexaminable);
  // Whom the access list names besides its owner (root may write anyway).
  std::optional<Verdict> listed;
  if (writers.others) listed = Verdict::changeableByList;
  for (const uid_t user : writers.users)
    if (user != entry.owner && user != 0) listed = Verdict::changeableByList;
  for (const gid_t group : writers.groups) {
    if (listed) break;
    const GroupMembers members = membersRemembered(group, entry.owner);
    if (members != GroupMembers::onlyTheOwner)
      listed = members == GroupMembers::others ? Verdict::changeableByList : Verdict::groupUnlisted;
  }
  if (listed) return unlessShared(shared, *listed);
  if (!writers.ownGroup) return kPasses;
  // The account database is asked only here, for a group that may write.
  const std::optional<gid_t> admins = adminGroup();
  if (!isFile && admins && writableByAdminsOnly(entry, *admins)) return kPasses;
  switch (membersRemembered(entry.group, entry.owner)) {
    case GroupMembers::onlyTheOwner:
      return kPasses;
    case GroupMembers::others:
      return unlessShared(shared, Verdict::changeable);
    case GroupMembers::unlisted:
      return unlessShared(shared, Verdict::groupUnlisted);
  }
  return failsAs(Verdict::changeable);
}

PathTrust Examination::walk(std::string at, const std::string& stop, bool isFile,
                            bool mayBeMissing) {
  PathTrust result;
  result.verdict = PathTrust::Verdict::trusted;
  for (;;) {
    const Result<EntryInfo> entry = files_.entryInfo(at);
    if (!entry) {
      if (!mayBeMissing || entry.code() != ENOENT)
        return refused(PathTrust::Verdict::unexaminable, at);
      // Not there yet: the first entry above that exists decides, as
      // strictly as the file would.
    } else if (entry.value().kind == EntryInfo::Kind::link) {
      // The system goes through the link's folders and then wherever it
      // leads; the target is judged as this entry would be.
      if (!ownedByUs(entry.value())) return refused(PathTrust::Verdict::changeable, at);
      if (linksLeft_-- == 0) return refused(PathTrust::Verdict::unexaminable, at);
      const Result<std::string> target = files_.realPath(at);
      if (!target) return refused(PathTrust::Verdict::unexaminable, at);
      PathTrust beyond = walk(target.value(), "", isFile, false);
      if (!beyond.trusted()) return beyond;
      if (result.sharedFolder.empty()) result.sharedFolder = std::move(beyond.sharedFolder);
      isFile = false;
    } else {
      const Judgement judged = judge(at, entry.value(), isFile);
      if (judged.fails) return refused(*judged.fails, at);
      if (judged.passedAsShared && result.sharedFolder.empty()) result.sharedFolder = at;
      isFile = false;
    }
    if (at == "/") return result;
    const std::size_t slash = at.rfind('/');
    at.resize(slash == 0 ? 1 : slash);
    if (at == stop) return result;
  }
}

// An absolute path with no empty, "." or ".." component and no trailing
// slash: the entries the system goes through are its prefixes, links aside.
bool isPlainAbsolute(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path == "/") return true;
  std::size_t at = 0;
  while (at != std::string_view::npos) {
    const std::size_t next = path.find('/', at + 1);
    const std::string_view part = path.substr(
        at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    if (part.empty() || part == "." || part == "..") return false;
    at = next;
  }
  return true;
}

}  // namespace

PathTrust examinePath(const FileSystem& files, const std::string& path) {
  if (path.empty()) return refused(PathTrust::Verdict::unexaminable, path);
  if (isPlainAbsolute(path)) return Examination(files).walk(path, "", true, false);
  const Result<std::string> resolved = files.realPath(path);
  if (!resolved) return refused(PathTrust::Verdict::unexaminable, path);
  return Examination(files).walk(resolved.value(), "", true, false);
}

PathTrust examinePathBelow(const FileSystem& files, const std::string& path,
                           const std::string& checked) {
  if (checked.empty() || checked == "/" || path.size() <= checked.size() + 1 ||
      path.compare(0, checked.size(), checked) != 0 || path[checked.size()] != '/' ||
      !isPlainAbsolute(path))
    return examinePath(files, path);
  return Examination(files).walk(path, checked, true, true);
}

}  // namespace tessavin::platform
