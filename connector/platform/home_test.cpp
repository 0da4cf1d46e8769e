#include "connector/platform/home.h"

#include <gtest/gtest.h>

namespace tessavin::platform {
namespace {

TEST(HomeTest, EnvironmentFirstThenTheAccount) {
  EXPECT_EQ(homeDirectory({{"HOME", "/tmp/h"}}), "/tmp/h");
  const std::string account = accountHomeDirectory();
  ASSERT_FALSE(account.empty());
  ASSERT_NE(account, ".");
  EXPECT_EQ(homeDirectory({{"HOME", ""}}), account);
  EXPECT_EQ(homeDirectory({{"HOME", "rel"}}), account) << "relative: as if empty";
  EXPECT_EQ(homeDirectory({}), account);
  EXPECT_EQ(homeDirectory({{"HOME", "/x/\xFF"}}), "/x/\xFF") << "bytes are kept as they are";
}

}  // namespace
}  // namespace tessavin::platform
