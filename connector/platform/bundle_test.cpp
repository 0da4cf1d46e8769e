#include "connector/platform/bundle.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

#include "connector/connector.h"
#include "connector/platform/plist_check.h"
#include "testing/binary_plist.h"
#include "testing/temp_home.h"

namespace tessavin::platform {
namespace {

TEST(BundleTest, RootFromTheExecutablePath) {
  struct Row {
    const char* exe;
    const char* root;
  };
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

// The check in front of the property-list library must let every list a
// real bundle could hold through, however long, and stop what the library
// cannot survive.
TEST(BundleTest, TheLimitsPassRealListsAndStopHostileOnes) {
  const std::string key = "TSExtraChromiumExtensionIDs";
  std::string manyXml;
  plist_t dict = plist_new_dict();
  plist_t array = plist_new_array();
  for (int i = 0; i < 20000; ++i) {
    const std::string id = "id" + std::to_string(i);
    manyXml += "<string>" + id + "</string>";
    // Repeated texts: the writer stores each once and refers to it twice.
    plist_array_append_item(array, plist_new_string(id.c_str()));
    plist_array_append_item(array, plist_new_string(id.c_str()));
  }
  plist_dict_set_item(dict, key.c_str(), array);
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(dict, &bin, &length);
  plist_free(dict);
  const std::string manyBinary(bin, length);
  std::free(bin);
  // <plist> and <dict> hold the arrays.
  auto nestedXml = [&](std::size_t n) {
    std::string open, close;
    for (std::size_t i = 0; i < n; ++i) open += "<array>", close += "</array>";
    return tessavin::testing::plistWith(key, open + close);
  };

  struct Row {
    const char* name;
    std::string bytes;
    bool passes;
  };
  const Row rows[] = {
      {"20,000 IDs in XML", tessavin::testing::plistWith(key, "<array>" + manyXml + "</array>"),
       true},
      {"40,000 references to 20,000 binary texts", manyBinary, true},
      {"XML nesting within the bound", nestedXml(plist::kMaxDepth - 2), true},
      {"XML nesting over the bound", nestedXml(plist::kMaxDepth - 1), false},
      {"binary nesting within the bound",
       tessavin::testing::binaryNesting(key, plist::kMaxDepth - 1), true},
      {"binary nesting over the bound", tessavin::testing::binaryNesting(key, plist::kMaxDepth),
       false},
      {"binary arrays sharing children, 2^10 nodes",
       tessavin::testing::binarySharedChildren(key, 10), true},
      {"binary arrays sharing children, 2^18 nodes",
       tessavin::testing::binarySharedChildren(key, 18), false},
      {"binary list cut short", manyBinary.substr(0, manyBinary.size() - 1), false},
      {"XML tag left open", tessavin::testing::plistWith(key, "<array>"), false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(plist::withinParserLimits(row.bytes), row.passes) << row.name;

  tessavin::testing::TempDir root;
  tessavin::testing::makeBundle(root.path(), manyBinary);
  EXPECT_EQ(tessavin::Connector({{"HOME", "/h"}}, Bundle(root.path())).chromiumIds().size(), 20002u)
      << "each repeated ID once, after the built-in two";
}

}  // namespace
}  // namespace tessavin::platform
