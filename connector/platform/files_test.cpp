#include "connector/platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "testing/temp_home.h"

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

}  // namespace
}  // namespace tessavin::platform
