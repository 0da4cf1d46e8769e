#include "connector/platform/trust.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string_view>

#include "connector/platform/trust_native.h"

namespace tessavin::platform {

bool writableByAdminsOnly(const struct stat& st, gid_t admins) {
  return S_ISDIR(st.st_mode) && st.st_uid == 0 && st.st_gid == admins &&
         (st.st_mode & S_IWOTH) == 0;
}

namespace {

// Links followed in one examination. The system resolves each link whole, so
// more than a few only happen when links are swapped while we look.
constexpr int kMaxLinks = 8;

bool ownedByUs(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

bool sharedButSticky(const struct stat& st) {
  return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0;
}

// Who may be in `group` besides `owner`.
enum class Members { onlyTheOwner, others, unlisted };

// Whether nobody but `owner` is in `group`: it is the owner's primary group,
// no entry of the group database with its number (there may be several)
// lists another member, and no other account has it as its primary group.
// unlisted: the databases cannot be listed whole (a directory service that
// answers lookups only), so others may be in it for all we can tell.
Members membersOf(gid_t group, uid_t owner) {
  const passwd* account = ::getpwuid(owner);
  if (account == nullptr || account->pw_gid != group) return Members::others;
  const std::string name = account->pw_name;  // the next lookup reuses the entry
  if (::getgrgid(group) == nullptr) return Members::others;
  Members members = Members::onlyTheOwner;
  bool groupListed = false;
  ::setgrent();
  while (const struct group* entry = ::getgrent()) {
    if (entry->gr_gid != group) continue;
    groupListed = true;
    for (char* const* member = entry->gr_mem; member != nullptr && *member != nullptr; ++member)
      if (name != *member) members = Members::others;
    if (members == Members::others) break;
  }
  ::endgrent();
  if (members == Members::others) return members;
  bool ownerListed = false;
  ::setpwent();
  while (const passwd* other = ::getpwent()) {
    if (other->pw_uid == owner) ownerListed = true;
    if (other->pw_gid == group && other->pw_uid != owner) {
      members = Members::others;
      break;
    }
  }
  ::endpwent();
  if (members == Members::others) return members;
  return groupListed && ownerListed ? members : Members::unlisted;
}

// How one entry fares: it passes, passes only as a sticky shared folder, or
// fails for a reason.
enum class Step { passes, passesAsShared, fails, failsByList, failsUnlisted, unexaminable };

// The verdict on the whole path when an entry fares as `step`, if it fails.
std::optional<PathTrust::Verdict> verdictOf(Step step) {
  switch (step) {
    case Step::passes:
    case Step::passesAsShared:
      return std::nullopt;
    case Step::fails:
      return PathTrust::Verdict::changeable;
    case Step::failsByList:
      return PathTrust::Verdict::changeableByList;
    case Step::failsUnlisted:
      return PathTrust::Verdict::groupUnlisted;
    case Step::unexaminable:
      return PathTrust::Verdict::unexaminable;
  }
  return PathTrust::Verdict::changeable;
}

// What one examination carries from entry to entry.
class Examination {
 public:
  // Examines `at`, an absolute path in plain form, and the entries above it
  // up to but not including `stop` (up to and including "/" when `stop` is
  // empty). `isFile`: `at` is the file itself, not a folder on the way.
  // `mayBeMissing`: entries that do not exist are passed over.
  PathTrust walk(std::string at, const std::string& stop, bool isFile, bool mayBeMissing);

 private:
  Step judge(const std::string& at, const struct stat& st, bool isFile);
  Members membersRemembered(gid_t group, uid_t owner);

  int linksLeft_ = kMaxLinks;
  // The last group asked about: the folders of one bundle share one.
  bool remembered_ = false;
  uid_t rememberedOwner_ = 0;
  gid_t rememberedGroup_ = 0;
  Members rememberedAnswer_ = Members::others;
};

PathTrust refused(PathTrust::Verdict verdict, std::string at) {
  PathTrust result;
  result.verdict = verdict;
  result.culprit = std::move(at);
  return result;
}

Members Examination::membersRemembered(gid_t group, uid_t owner) {
  if (!remembered_ || rememberedOwner_ != owner || rememberedGroup_ != group) {
    rememberedAnswer_ = membersOf(group, owner);
    rememberedOwner_ = owner;
    rememberedGroup_ = group;
    remembered_ = true;
  }
  return rememberedAnswer_;
}

Step Examination::judge(const std::string& at, const struct stat& st, bool isFile) {
  if (!ownedByUs(st)) return Step::fails;
  const bool shared = !isFile && sharedButSticky(st);
  if ((st.st_mode & S_IWOTH) != 0) return shared ? Step::passesAsShared : Step::fails;
  const Writers writers = writersOf(at, st);
  if (!writers.known) return Step::unexaminable;
  // Whom the access list names besides its owner (root may write anyway).
  Step listed = Step::passes;
  for (const uid_t user : writers.users)
    if (user != st.st_uid && user != 0) listed = Step::failsByList;
  for (const gid_t group : writers.groups) {
    if (listed != Step::passes) break;
    const Members members = membersRemembered(group, st.st_uid);
    if (members != Members::onlyTheOwner)
      listed = members == Members::others ? Step::failsByList : Step::failsUnlisted;
  }
  if (listed != Step::passes) return shared ? Step::passesAsShared : listed;
  if (!writers.ownGroup) return Step::passes;
  // The account database is asked only here, for a group that may write.
  const std::optional<gid_t> admins = adminGroup();
  if (!isFile && admins && writableByAdminsOnly(st, *admins)) return Step::passes;
  switch (membersRemembered(st.st_gid, st.st_uid)) {
    case Members::onlyTheOwner:
      return Step::passes;
    case Members::others:
      return shared ? Step::passesAsShared : Step::fails;
    case Members::unlisted:
      return shared ? Step::passesAsShared : Step::failsUnlisted;
  }
  return Step::fails;
}

PathTrust Examination::walk(std::string at, const std::string& stop, bool isFile,
                            bool mayBeMissing) {
  PathTrust result;
  result.verdict = PathTrust::Verdict::trusted;
  for (;;) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (!mayBeMissing || errno != ENOENT) return refused(PathTrust::Verdict::unexaminable, at);
      // Not there yet: the first entry above that exists decides, as
      // strictly as the file would.
    } else if (S_ISLNK(st.st_mode)) {
      // The system goes through the link's folders and then wherever it
      // leads; the target is judged as this entry would be.
      if (!ownedByUs(st)) return refused(PathTrust::Verdict::changeable, at);
      if (linksLeft_-- == 0) return refused(PathTrust::Verdict::unexaminable, at);
      std::unique_ptr<char, decltype(&free)> target(::realpath(at.c_str(), nullptr), &free);
      if (!target) return refused(PathTrust::Verdict::unexaminable, at);
      PathTrust beyond = walk(target.get(), "", isFile, false);
      if (!beyond.trusted()) return beyond;
      if (result.sharedFolder.empty()) result.sharedFolder = std::move(beyond.sharedFolder);
      isFile = false;
    } else {
      const Step step = judge(at, st, isFile);
      if (const auto verdict = verdictOf(step)) return refused(*verdict, at);
      if (step == Step::passesAsShared && result.sharedFolder.empty()) result.sharedFolder = at;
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

PathTrust examinePath(const std::string& path) {
  if (path.empty()) return refused(PathTrust::Verdict::unexaminable, path);
  if (isPlainAbsolute(path)) return Examination().walk(path, "", true, false);
  std::unique_ptr<char, decltype(&free)> resolved(::realpath(path.c_str(), nullptr), &free);
  if (!resolved) return refused(PathTrust::Verdict::unexaminable, path);
  return Examination().walk(resolved.get(), "", true, false);
}

PathTrust examinePathBelow(const std::string& path, const std::string& checked) {
  if (checked.empty() || checked == "/" || path.size() <= checked.size() + 1 ||
      path.compare(0, checked.size(), checked) != 0 || path[checked.size()] != '/' ||
      !isPlainAbsolute(path))
    return examinePath(path);
  return Examination().walk(path, checked, true, true);
}

}  // namespace tessavin::platform
