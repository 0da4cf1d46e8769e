#include "connector/platform/property_list.h"

#include <plist/plist.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace tessavin::platform {
namespace {

using Strings = std::vector<std::string>;

std::string xml(const std::string& dictBody) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n" + dictBody + "\n</dict>\n</plist>\n";
}

// The same property list in the binary format, written by libplist; "" when
// libplist cannot read the XML either.
std::string binaryOf(const std::string& text) {
  plist_t root = nullptr;
  plist_from_xml(text.data(), static_cast<uint32_t>(text.size()), &root);
  if (root == nullptr) return "";
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  plist_free(root);
  std::string out(bin, length);
  std::free(bin);
  return out;
}

struct Row {
  const char* name;
  std::string text;
  std::optional<Strings> want;
  bool libraryReadsIt = true;  // whether libplist takes it as a property list too
};

TEST(PropertyListTest, FindsTheStringArrayInXmlAndBinaryForms) {
  const std::string K = "<key>TSExtraChromiumExtensionIDs</key>";
  const Row rows[] = {
      {"the array", xml(K + "<array><string>a</string><string>b</string></array>"), Strings{"a", "b"}},
      {"among other keys",
       xml("<key>CFBundleName</key><string>x</string>" + K +
           "<array>\n\t<string> a </string>\n\t<string/>\n</array><key>N</key><integer>1</integer>"),
       Strings{" a ", ""}},
      {"empty array", xml(K + "<array/>"), Strings{}},
      {"entities, CDATA and comments",
       xml(K + "<array><string>&lt;&amp;&#65;&#x42;&#xE9;<![CDATA[<c>]]><!-- no --></string></array>"),
       Strings{"<&AB\xC3\xA9<c>"}},
      {"non-ASCII text", xml(K + "<array><string>\xC3\xA9\xF0\x9F\x98\x80</string></array>"),
       Strings{"\xC3\xA9\xF0\x9F\x98\x80"}},
      {"the last of a repeated key",
       xml(K + "<array><string>a</string></array>" + K + "<array><string>b</string></array>"),
       Strings{"b"}},
      {"no plist element", "<dict>" + K + "<array><string>a</string></array></dict>", Strings{"a"}},
      {"key absent", xml("<key>Other</key><array><string>a</string></array>"), std::nullopt},
      {"key without a value", xml(K), std::nullopt},
      {"a single string", xml(K + "<string>a</string>"), std::nullopt},
      {"a dictionary", xml(K + "<dict><key>a</key><string>a</string></dict>"), std::nullopt},
      {"a number in the array", xml(K + "<array><string>a</string><integer>1</integer></array>"),
       std::nullopt},
      {"a nested array", xml(K + "<array><array><string>a</string></array></array>"), std::nullopt},
      {"top level is an array", "<plist><array><string>a</string></array></plist>", std::nullopt},
      {"unknown element", xml(K + "<array><string>a</string><thing/></array>"), std::nullopt, false},
      {"unknown entity", xml(K + "<array><string>&nbsp;</string></array>"), std::nullopt, false},
      {"mismatched end tag", xml(K + "<array><string>a</strin></array>"), std::nullopt, false},
      {"cut short", "<plist><dict>" + K + "<array><string>a</string>", std::nullopt, false},
      {"two values for one key", xml(K + "<array/><array/>"), std::nullopt, false},
      {"empty file", "", std::nullopt, false},
      {"not XML", "TSExtraChromiumExtensionIDs = (a);", std::nullopt, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(stringArrayInPropertyList(row.text, "TSExtraChromiumExtensionIDs"), row.want)
        << row.name;
    std::string binary = binaryOf(row.text);
    EXPECT_EQ(!binary.empty(), row.libraryReadsIt) << row.name;
    if (binary.empty()) continue;
    EXPECT_EQ(stringArrayInPropertyList(binary, "TSExtraChromiumExtensionIDs"), row.want)
        << row.name << " (binary)";
  }
}

TEST(PropertyListTest, DamagedBinaryListsAreNotRead) {
  const std::string good =
      binaryOf(xml("<key>K</key><array><string>a</string><string>\xC3\xA9</string></array>"));
  ASSERT_EQ(stringArrayInPropertyList(good, "K"), (Strings{"a", "\xC3\xA9"}));
  // Every cut, and every byte of the trailer and offset table set to 0xFF,
  // gives no answer or the right one, and never reads out of bounds.
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_EQ(stringArrayInPropertyList(good.substr(0, n), "K"), std::nullopt) << "cut at " << n;
    std::string damaged = good;
    damaged[n] = '\xFF';
    auto got = stringArrayInPropertyList(damaged, "K");
    if (got) {
      EXPECT_EQ(got->size(), 2u) << "byte " << n;
    }
  }
}

}  // namespace
}  // namespace tessavin::platform
