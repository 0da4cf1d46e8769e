#include "connector/platform/bundle.h"

#include <plist/plist.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "connector/testing/temp_home.h"

namespace tessavin::platform {
namespace {

TEST(BundleTest, RootFromTheExecutablePath) {
  struct Row { const char* exe; const char* root; };
  const Row rows[] = {
      {"/Applications/Tessavin Browser Helper.app/Contents/MacOS/Tessavin Browser Helper",
       "/Applications/Tessavin Browser Helper.app"},
      {"/usr/local/bin/helper", "/usr/local/bin"},
      {"/x/Contents/MacOSX/helper", "/x/Contents/MacOSX"},
      {"/Contents/MacOS/helper", "/Contents/MacOS"},
  };
  for (const Row& row : rows) EXPECT_EQ(Bundle::containing(row.exe).root(), row.root) << row.exe;
}

TEST(BundleTest, MainBundleOfTheTestProgramIsItsFolder) {
  std::string exe = executablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(Bundle::main().root(), exe.substr(0, exe.rfind('/')));
}

TEST(BundleTest, ReadsBinaryPropertyLists) {
  plist_t dict = plist_new_dict();
  plist_t array = plist_new_array();
  plist_array_append_item(array, plist_new_string("a"));
  plist_array_append_item(array, plist_new_string("b"));
  plist_dict_set_item(dict, "TSExtraChromiumExtensionIDs", array);
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(dict, &bin, &length);
  plist_free(dict);
  tessavin::testing::TempDir root;
  tessavin::testing::makeBundle(root.path(), std::string(bin, length));
  std::free(bin);
  EXPECT_EQ(Bundle(root.path()).stringArray("TSExtraChromiumExtensionIDs"),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Bundle(root.path()).stringArray("Absent"), std::nullopt);
}

}  // namespace
}  // namespace tessavin::platform
