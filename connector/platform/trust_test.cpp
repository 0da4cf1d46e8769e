#include "connector/platform/trust.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "testing/temp_home.h"

namespace tessavin::platform {
namespace {

namespace fs = std::filesystem;
using tessavin::testing::TempDir;

void mode(const std::string& path, mode_t m) { ASSERT_EQ(::chmod(path.c_str(), m), 0) << path; }

// Gives `path` to the unprivileged account; false when we cannot (only root
// can).
bool giveAway(const std::string& path) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0) return false;
  return nobody != nullptr && ::lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
}

TEST(TrustTest, OwnersAndWritersOfTheFileAndItsFolders) {
  struct Row {
    const char* name;
    std::function<bool(const TempDir&)> layout;  // false: cannot be laid out here
    const char* path;                            // inside the folder
    bool trusted;
  };
  const Row rows[] = {
      {"a private file", [](const TempDir&) { return true; }, "a/f", true},
      {"the file writable by the group",
       [](const TempDir& d) {
         mode(d / "a/f", 0664);
         return true;
       },
       "a/f", false},
      {"its folder writable by all",
       [](const TempDir& d) {
         mode(d / "a", 0777);
         return true;
       },
       "a/f", false},
      {"its folder sticky and writable by all",
       [](const TempDir& d) {
         mode(d / "a", 01777);
         return true;
       },
       "a/f", !::geteuid()},
      {"a folder that is sticky itself, asked for",
       [](const TempDir& d) {
         mode(d / "a", 01777);
         return true;
       },
       "a", false},
      {"a missing file", [](const TempDir&) { return true; }, "a/none", false},
      {"a link to a file in an open folder",
       [](const TempDir& d) {
         fs::create_directories(d / "open");
         tessavin::testing::writeFile(d / "open/g", "x");
         mode(d / "open", 0777);
         fs::create_symlink(d / "open/g", d / "a/link");
         return true;
       },
       "a/link", false},
      {"a link to a private file",
       [](const TempDir& d) {
         fs::create_symlink(d / "a/f", d / "a/link");
         return true;
       },
       "a/link", true},
      {"the file owned by another user", [](const TempDir& d) { return giveAway(d / "a/f"); },
       "a/f", false},
      {"its folder owned by another user", [](const TempDir& d) { return giveAway(d / "a"); },
       "a/f", false},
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
    EXPECT_EQ(isTrustedPath(dir / row.path), row.trusted);
    EXPECT_EQ(isTrustedPathBelow(dir / row.path, dir.path()), row.trusted)
        << "checked below its folder";
  }
}

}  // namespace
}  // namespace tessavin::platform
