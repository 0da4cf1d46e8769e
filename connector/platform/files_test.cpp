#include "connector/platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "connector/testing/temp_home.h"

namespace tessavin::platform {
namespace {

using tessavin::testing::TempDir;

TEST(PathTest, JoinAndSplit) {
  EXPECT_EQ(joinPath("/a", "b c"), "/a/b c");
  EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(parentPath("/a/b"), "/a");
  EXPECT_EQ(parentPath("/a"), "/");
  EXPECT_EQ(parentPath("a"), ".");
  EXPECT_EQ(fileName("/a/b.json"), "b.json");
}

TEST(ReadRegularFileTest, ReadsRegularFilesAndRefusesEverythingElse) {
  TempDir dir;
  tessavin::testing::writeFile(dir / "f", std::string("a\0b", 3));
  EXPECT_EQ(readRegularFile(dir / "f"), std::string("a\0b", 3));
  EXPECT_EQ(readRegularFile(dir / "f", 2), std::nullopt) << "over the limit";
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(readRegularFile(dir / "fifo"), std::nullopt);
  EXPECT_EQ(readRegularFile(dir.path()), std::nullopt);
  EXPECT_EQ(readRegularFile("/dev/zero"), std::nullopt);
  EXPECT_EQ(readRegularFile(dir / "absent"), std::nullopt);
}

TEST(CreateDirectoriesTest, MakesParentsAndAcceptsExistingOnes) {
  TempDir dir;
  createDirectories(dir / "a/b c/d");
  EXPECT_TRUE(isDirectory(dir / "a/b c/d"));
  createDirectories(dir / "a/b c/d");
  tessavin::testing::writeFile(dir / "file", "");
  try {
    createDirectories(dir / "file/sub");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.code(), ENOTDIR);
    EXPECT_EQ(std::string(e.what()),
              "Could not create the folder \xE2\x80\x9C" + dir / "file" + "\xE2\x80\x9D: Not a directory.");
  }
}

}  // namespace
}  // namespace tessavin::platform
