// Test support: runs a test suite once per layout, so that one build proves
// the rules in the folders of every system. Use with
//   class FooTest : public LayoutTest {};
//   TEST_P(FooTest, Bar) { TempHome home(GetParam()); ... }
//   TESSAVIN_FOR_EACH_LAYOUT(FooTest);
#ifndef TESSAVIN_TESTING_LAYOUTS_H
#define TESSAVIN_TESTING_LAYOUTS_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "connector/platform/layout.h"

namespace tessavin::platform {
inline void PrintTo(Layout layout, std::ostream* out) { *out << layoutName(layout); }
}  // namespace tessavin::platform

namespace tessavin::testing {

using LayoutTest = ::testing::TestWithParam<platform::Layout>;

inline std::string layoutTestName(const ::testing::TestParamInfo<platform::Layout>& info) {
  return std::string(platform::layoutName(info.param));
}

}  // namespace tessavin::testing

#define TESSAVIN_FOR_EACH_LAYOUT(suite)                                                            \
  INSTANTIATE_TEST_SUITE_P(                                                                        \
      Layouts, suite,                                                                              \
      ::testing::Values(::tessavin::platform::Layout::macos, ::tessavin::platform::Layout::linux), \
      ::tessavin::testing::layoutTestName)

#endif
