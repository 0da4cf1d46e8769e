#include "connector/platform/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "connector/platform/files.h"
#include "connector/testing/temp_home.h"

namespace tessavin::platform {
namespace {

using tessavin::testing::TempDir;

TEST(AtomicFileTest, CreatesAndReplacesWithUmaskMode) {
  TempDir dir;
  const std::string path = dir / "m.json";
  mode_t old = ::umask(022);
  writeFileAtomically(path, "one");
  writeFileAtomically(path, "two, longer");
  ::umask(old);
  EXPECT_EQ(tessavin::testing::readFile(path), "two, longer");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(tessavin::testing::listFolder(dir.path()), std::vector<std::string>{"m.json"});
}

TEST(AtomicFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
  struct Row { const char* name; std::string target; const char* reason; };
  TempDir dir;
  tessavin::testing::writeFile(dir / "dir-in-the-way/x", "");
  const Row rows[] = {
      {"folder missing", dir / "absent/m.json", "No such file or directory"},
      {"a folder at the path", dir / "dir-in-the-way", "Is a directory"},
  };
  for (const Row& row : rows) {
    try {
      writeFileAtomically(row.target, "new");
      ADD_FAILURE() << row.name << ": no error";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Could not save \xE2\x80\x9C" + row.target + "\xE2\x80\x9D: " + row.reason + ".")
          << row.name;
    }
  }
  EXPECT_EQ(tessavin::testing::listFolder(dir.path()), std::vector<std::string>{"dir-in-the-way"});
  EXPECT_EQ(tessavin::testing::listFolder(dir / "dir-in-the-way"), std::vector<std::string>{"x"});
}

TEST(AtomicFileTest, ReadOnlyFolderKeepsTheOldContent) {
  if (tessavin::testing::runningAsRoot()) GTEST_SKIP() << "root can write into a read-only folder";
  TempDir dir;
  const std::string path = dir / "m.json";
  writeFileAtomically(path, "old");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  EXPECT_THROW(writeFileAtomically(path, "new"), FileError);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(tessavin::testing::readFile(path), "old");
  EXPECT_EQ(tessavin::testing::listFolder(dir.path()), std::vector<std::string>{"m.json"});
}

}  // namespace
}  // namespace tessavin::platform
