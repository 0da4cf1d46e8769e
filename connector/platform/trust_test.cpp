#include "connector/platform/trust.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "connector/platform/file_system.h"
#include "connector/platform/trust_native.h"
#include "testing/child_process.h"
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
