#include "connector/platform/trust.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "connector/platform/file_system.h"
#include "connector/platform/trust_native.h"
#include "testing/child_process.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_home.h"

namespace tessavin::platform {
namespace {

namespace fs = std::filesystem;
using tessavin::testing::TempDir;
using Verdict = PathTrust::Verdict;

// The file system the rows laid out with real modes are examined through.
const FileSystem& real() { return *posixFileSystem(); }

void mode(const std::string& path, mode_t m) { ASSERT_EQ(::chmod(path.c_str(), m), 0) << path; }

// Gives `path` to the unprivileged account; false when we cannot (only root
// can).
bool giveAway(const std::string& path) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0) return false;
  return nobody != nullptr && ::lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
}

// Gives `path` to a group that is no account's own and lets it write; false
// when we cannot (only root can choose any group).
bool shareWithAGroup(const std::string& path) {
  const group* users = ::getgrnam("users");
  if (::geteuid() != 0 || users == nullptr) return false;
  return ::lchown(path.c_str(), static_cast<uid_t>(-1), users->gr_gid) == 0 &&
         ::chmod(path.c_str(), 0775) == 0;
}

TEST(TrustTest, OwnersAndWritersOfTheFileAndItsFolders) {
  const bool root = ::geteuid() == 0;
  struct Row {
    const char* name;
    std::function<bool(const TempDir&)> layout;  // false: cannot be laid out here
    const char* path;                            // inside the folder
    Verdict verdict;
    // What the verdict names, inside the folder: the culprit, or for a
    // trusted path the shared folder passed on the way ("" for none).
    const char* names;
    // The way leaves the folder (by a link, or a path not in plain form), so
    // it is examined up to "/" also when asked for below the folder.
    bool leaves = false;
  };
  const Row rows[] = {
      {"a private file", [](const TempDir&) { return true; }, "a/f", Verdict::trusted, ""},
      {"the same named with a dot and a doubled slash", [](const TempDir&) { return true; },
       "a/.//f", Verdict::trusted, "", true},
      {"the file writable by a group not its owner's own",
       [](const TempDir& d) { return shareWithAGroup(d / "a/f"); }, "a/f", Verdict::changeable,
       "a/f"},
      {"its folder writable by a group not its owner's own",
       [](const TempDir& d) { return shareWithAGroup(d / "a"); }, "a/f", Verdict::changeable, "a"},
      {"its folder writable by all",
       [](const TempDir& d) {
         mode(d / "a", 0777);
         return true;
       },
       "a/f", Verdict::changeable, "a"},
      // Only a folder of root's is shared the way /tmp is.
      {"its folder sticky and writable by all",
       [](const TempDir& d) {
         mode(d / "a", 01777);
         return true;
       },
       "a/f", root ? Verdict::trusted : Verdict::changeable, "a"},
      {"a folder that is sticky itself, asked for",
       [](const TempDir& d) {
         mode(d / "a", 01777);
         return true;
       },
       "a", Verdict::changeable, "a"},
      {"a missing file", [](const TempDir&) { return true; }, "a/none", Verdict::unexaminable,
       "a/none"},
      {"a link to a file in an open folder",
       [](const TempDir& d) {
         tessavin::testing::writeFile(d / "open/g", "x");
         mode(d / "open", 0777);
         fs::create_symlink(d / "open/g", d / "a/link");
         return true;
       },
       "a/link", Verdict::changeable, "open"},
      {"a link to a private file",
       [](const TempDir& d) {
         fs::create_symlink(d / "a/f", d / "a/link");
         return true;
       },
       "a/link", Verdict::trusted, "", true},
      {"a private file reached through a link in an open folder",
       [](const TempDir& d) {
         fs::create_directories(d / "open");
         mode(d / "open", 0777);
         fs::create_symlink(d / "a/f", d / "open/link");
         return true;
       },
       "open/link", Verdict::changeable, "open"},
      {"a private file in a sticky folder reached through a link",
       [](const TempDir& d) {
         fs::create_directories(d / "shared");
         mode(d / "shared", 01777);
         tessavin::testing::writeFile(d / "shared/g", "x");
         fs::create_symlink(d / "shared", d / "a/into");
         return true;
       },
       "a/into/g", root ? Verdict::trusted : Verdict::changeable, "shared"},
      {"the file owned by another user", [](const TempDir& d) { return giveAway(d / "a/f"); },
       "a/f", Verdict::changeable, "a/f"},
      {"its folder owned by another user", [](const TempDir& d) { return giveAway(d / "a"); },
       "a/f", Verdict::changeable, "a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    tessavin::testing::writeFile(dir / "a/f", "x");
    mode(dir / "a", 0755);
    mode(dir / "a/f", 0644);
    if (!row.layout(dir)) {
      std::printf("skipped \"%s\": only root can give a file away\n", row.name);
      continue;
    }
    // Whole, the way passes the folders above the test's own, /tmp perhaps.
    const std::string above = examinePath(real(), dir.path()).sharedFolder;
    const std::string named = *row.names ? dir / row.names : "";
    const PathTrust whole = examinePath(real(), dir / row.path);
    EXPECT_EQ(whole.verdict, row.verdict);
    if (whole.trusted())
      EXPECT_EQ(whole.sharedFolder, named.empty() ? above : named);
    else
      EXPECT_EQ(whole.culprit, named);

    // Below the folder, which passed already, a missing entry is safe: only
    // we may create it.
    const PathTrust below = examinePathBelow(real(), dir / row.path, dir.path());
    const bool missing = row.verdict == Verdict::unexaminable && !row.leaves;
    EXPECT_EQ(below.verdict, missing ? Verdict::trusted : row.verdict)
        << "checked below its folder";
    if (missing)
      EXPECT_EQ(below.sharedFolder, "") << "checked below its folder";
    else if (below.trusted())
      EXPECT_EQ(below.sharedFolder, named.empty() && row.leaves ? above : named)
          << "checked below its folder";
    else
      EXPECT_EQ(below.culprit, named) << "checked below its folder";
  }
}

// With an access list, the group bits of the mode are its mask: a list that
// lets another user or group write looks like a private group's 775.
// Laid out with setfacl, which writes the list as the system keeps it.
TEST(TrustTest, AnAccessListThatLetsOthersWriteIsSeen) {
  const std::string me = std::to_string(::geteuid());
  // Another user and a group not ours, by number: whoever runs the test.
  const std::string other = std::to_string(::geteuid() + 1),
                    group = std::to_string(::getegid() + 1);
  struct Row {
    const char* name;
    const char* path;  // inside the folder; its folder "a" gets the list
    std::string list;  // setfacl -m
    Verdict verdict;
    const char* culprit;
  };
  const Row rows[] = {
      {"another user may write the file", "a/f", "u:" + other + ":rw-", Verdict::changeableByList,
       "a/f"},
      {"another user may write its folder", "a", "u:" + other + ":rwx", Verdict::changeableByList,
       "a"},
      {"another group may write its folder", "a", "g:" + group + ":rwx", Verdict::changeableByList,
       "a"},
      {"the mask holds the entry back", "a", "u:" + other + ":rwx,m::r-x", Verdict::trusted, ""},
      {"only the owner is named", "a", "u:" + me + ":rwx", Verdict::trusted, ""},
      {"another user may only read", "a", "u:" + other + ":r-x", Verdict::trusted, ""},
  };
  if (!testing::exists("/usr/bin/setfacl")) GTEST_SKIP() << "needs setfacl (Debian: acl)";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    tessavin::testing::writeFile(dir / "a/f", "x");
    mode(dir / "a", 0755);
    mode(dir / "a/f", 0644);
    if (!examinePath(real(), dir / row.path).trusted())
      GTEST_SKIP() << "the test's folder lies below a folder others may write";
    const auto set = tessavin::testing::runChild(
        "/usr/bin/setfacl", {"setfacl", "-m", row.list, dir / row.path}, {}, "", 20);
    if (set.status != 0)
      GTEST_SKIP() << "the file system of " << dir.path() << " keeps no access lists: " << set.err;
    const PathTrust trust = examinePath(real(), dir / row.path);
    EXPECT_EQ(trust.verdict, row.verdict);
    if (!trust.trusted()) {
      EXPECT_EQ(trust.culprit, dir / row.culprit);
    }
    EXPECT_EQ(examinePathBelow(real(), dir / "a/f", dir.path()).verdict,
              std::string(row.culprit).empty() ? Verdict::trusted : row.verdict)
        << "checked below its folder";
  }
}

// What only another user, root or the group database could lay out, shown
// to the rule by a file system that answers for them: owners, groups with
// other members or none listed, access lists, entries that cannot be looked
// at, and links that lead somewhere others may change.
TEST(TrustTest, WhatTheFileSystemAnswersDecides) {
  using Call = tessavin::testing::FaultyFileSystem::Call;
  using Fake = tessavin::testing::FaultyFileSystem;
  const uid_t me = ::geteuid(), other = me + 1;
  const gid_t mine = ::getegid(), group = mine + 1;
  auto folder = [](uid_t owner, gid_t in, mode_t m) {
    return EntryInfo{EntryInfo::Kind::directory, owner, in, m};
  };
  auto file = [](uid_t owner, gid_t in, mode_t m) {
    return EntryInfo{EntryInfo::Kind::regular, owner, in, m};
  };
  auto listing = [](std::vector<uid_t> users, std::vector<gid_t> groups) {
    return Writers{true, false, std::move(users), std::move(groups)};
  };
  struct Row {
    const char* name;
    std::function<void(Fake&, const TempDir&)> answer;
    const char* path;  // inside the folder, which holds a/f and a/link leading to t/g
    Verdict verdict;
    // Inside the folder: the culprit, or for a trusted path the shared
    // folder passed on the way ("" for none).
    const char* names;
    // Below the folder, when that differs: a missing entry is safe there.
    std::optional<Verdict> below = std::nullopt;
  };
  const Row rows[] = {
      {"the file owned by another user",
       [&](Fake& f, const TempDir& d) { f.answerEntry(d / "a/f", file(other, mine, 0644)); }, "a/f",
       Verdict::changeable, "a/f"},
      {"its folder owned by another user",
       [&](Fake& f, const TempDir& d) { f.answerEntry(d / "a", folder(other, mine, 0755)); }, "a/f",
       Verdict::changeable, "a"},
      {"its folder writable by its group, which has other members",
       [&](Fake& f, const TempDir& d) {
         f.answerEntry(d / "a", folder(me, group, 0775));
         f.answerMembers(group, GroupMembers::others);
       },
       "a/f", Verdict::changeable, "a"},
      {"its folder writable by its group, whose members the system does not list",
       [&](Fake& f, const TempDir& d) {
         f.answerEntry(d / "a", folder(me, group, 0775));
         f.answerMembers(group, GroupMembers::unlisted);
       },
       "a/f", Verdict::groupUnlisted, "a"},
      {"its folder writable by its owner's private group",
       [&](Fake& f, const TempDir& d) {
         f.answerEntry(d / "a", folder(me, group, 0775));
         f.answerMembers(group, GroupMembers::onlyTheOwner);
       },
       "a/f", Verdict::trusted, ""},
      {"its folder root's, sticky, and writable by a group nobody lists",
       [&](Fake& f, const TempDir& d) {
         f.answerEntry(d / "a", folder(0, group, 01775));
         f.answerMembers(group, GroupMembers::unlisted);
       },
       "a/f", Verdict::trusted, "a"},
      {"its folder root's, sticky, and writable by all",
       [&](Fake& f, const TempDir& d) { f.answerEntry(d / "a", folder(0, 0, 01777)); }, "a/f",
       Verdict::trusted, "a"},
      {"the file sticky and writable by all: only a folder is shared",
       [&](Fake& f, const TempDir& d) { f.answerEntry(d / "a/f", file(0, 0, 01777)); }, "a/f",
       Verdict::changeable, "a/f"},
      {"an access list lets another user write the file",
       [&](Fake& f, const TempDir& d) { f.answerWriters(d / "a/f", listing({other}, {})); }, "a/f",
       Verdict::changeableByList, "a/f"},
      {"an access list lets a group with other members write its folder",
       [&](Fake& f, const TempDir& d) {
         f.answerWriters(d / "a", listing({}, {group}));
         f.answerMembers(group, GroupMembers::others);
       },
       "a/f", Verdict::changeableByList, "a"},
      {"an access list lets a group nobody lists write its folder",
       [&](Fake& f, const TempDir& d) {
         f.answerWriters(d / "a", listing({}, {group}));
         f.answerMembers(group, GroupMembers::unlisted);
       },
       "a/f", Verdict::groupUnlisted, "a"},
      {"an access list names someone besides the owner, whatever its members (macOS's groups)",
       [&](Fake& f, const TempDir& d) {
         f.answerWriters(d / "a", Writers{true, false, {}, {}, true});
       },
       "a/f", Verdict::changeableByList, "a"},
      {"an access list names only the owner and root",
       [&](Fake& f, const TempDir& d) {
         f.answerWriters(d / "a", listing({me, 0}, {}));
       },
       "a/f", Verdict::trusted, ""},
      {"the file's access list cannot be read",
       [&](Fake& f, const TempDir& d) { f.fail(Call::writers, d / "a/f", EIO, 1, 0); }, "a/f",
       Verdict::unexaminable, "a/f"},
      {"the file cannot be looked at",
       [&](Fake& f, const TempDir& d) { f.fail(Call::entryInfo, d / "a/f", EACCES, 1, 0); }, "a/f",
       Verdict::unexaminable, "a/f"},
      {"the file is missing",
       [&](Fake& f, const TempDir& d) { f.fail(Call::entryInfo, d / "a/f", ENOENT, 1, 0); }, "a/f",
       Verdict::unexaminable, "a/f", Verdict::trusted},
      {"a link owned by another user",
       [&](Fake& f, const TempDir& d) {
         f.answerEntry(d / "a/link", EntryInfo{EntryInfo::Kind::link, other, mine, 0777});
       },
       "a/link", Verdict::changeable, "a/link"},
      {"a link whose target's folder another user owns",
       [&](Fake& f, const TempDir& d) { f.answerEntry(d / "t", folder(other, mine, 0755)); },
       "a/link", Verdict::changeable, "t"},
      {"a link whose target a group with other members may write",
       [&](Fake& f, const TempDir& d) {
         f.answerEntry(d / "t/g", file(me, group, 0664));
         f.answerMembers(group, GroupMembers::others);
       },
       "a/link", Verdict::changeable, "t/g"},
      {"a link that cannot be resolved",
       [&](Fake& f, const TempDir& d) { f.fail(Call::realPath, d / "a/link", ELOOP, 1, 0); },
       "a/link", Verdict::unexaminable, "a/link"},
      // Links swapped while we look: the target is a link again each time.
      {"a link whose target keeps turning into a link",
       [&](Fake& f, const TempDir& d) {
         f.answerEntry(d / "t/g", EntryInfo{EntryInfo::Kind::link, me, mine, 0777});
       },
       "a/link", Verdict::unexaminable, "t/g"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    tessavin::testing::writeFile(dir / "a/f", "x");
    tessavin::testing::writeFile(dir / "t/g", "x");
    fs::create_symlink(dir / "t/g", dir / "a/link");
    for (const char* entry : {"a", "t"}) mode(dir / entry, 0755);
    for (const char* entry : {"a/f", "t/g"}) mode(dir / entry, 0644);
    const auto files = std::make_shared<Fake>();
    files->answerFoldersAbove(dir.path());
    row.answer(*files, dir);
    const std::string named = *row.names ? dir / row.names : "";

    const PathTrust whole = examinePath(*files, dir / row.path);
    EXPECT_EQ(whole.verdict, row.verdict);
    EXPECT_EQ(whole.trusted() ? whole.sharedFolder : whole.culprit, named);

    const PathTrust below = examinePathBelow(*files, dir / row.path, dir.path());
    EXPECT_EQ(below.verdict, row.below.value_or(row.verdict)) << "checked below its folder";
    if (!row.below) {
      EXPECT_EQ(below.trusted() ? below.sharedFolder : below.culprit, named)
          << "checked below its folder";
    }
  }
}

// The admin group's folders (macOS's /Applications): trusted only while
// root owns them and nobody outside the group may write. Judged from entry
// rows, so the rule is proven on every system, also where no such group is.
TEST(TrustTest, AdminGroupFoldersAreTrustedOnlyWhenRootsAndClosedToOthers) {
  constexpr gid_t kAdmins = 80;
  struct Row {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool trusted;
  };
  const Row rows[] = {
      {"/Applications as shipped", S_IFDIR | 0775, 0, kAdmins, true},
      {"sticky too", S_IFDIR | 01775, 0, kAdmins, true},
      {"others may write", S_IFDIR | 0777, 0, kAdmins, false},
      {"another group", S_IFDIR | 0775, 0, kAdmins + 1, false},
      {"not root's", S_IFDIR | 0775, 501, kAdmins, false},
      {"a file, not a folder", S_IFREG | 0664, 0, kAdmins, false},
  };
  for (const Row& row : rows) {
    EntryInfo entry;
    entry.kind = S_ISDIR(row.mode) ? EntryInfo::Kind::directory : EntryInfo::Kind::regular;
    entry.mode = static_cast<mode_t>(row.mode & 07777);
    entry.owner = row.owner;
    entry.group = row.group;
    EXPECT_EQ(writableByAdminsOnly(entry, kAdmins), row.trusted) << row.name;
  }
}

}  // namespace
}  // namespace tessavin::platform
