// Only on macOS: the running program's path stays known only while the file
// there is still the one it was started from.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/child_process.h"
#include "testing/temp_home.h"

namespace tessavin::platform {
namespace {

TEST(ExecutablePathMacosTest, AProgramWhoseFileIsReplacedNoLongerKnowsWhereItLies) {
  testing::TempDir dir;
  const std::string program = dir / "program";
  std::filesystem::copy_file(TESSAVIN_EXECUTABLE_PATH_CHILD, program);
  testing::writeFile(dir / "other", "#!/bin/sh\n");
  const testing::ChildResult run = testing::runChild(program, {program, dir / "other"}, {});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, program + "\n\n") << "its own path while it is there, then none";
}

}  // namespace
}  // namespace tessavin::platform
