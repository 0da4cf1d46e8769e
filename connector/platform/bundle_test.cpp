#include "connector/platform/bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "connector/connector.h"
#include "connector/platform/property_list.h"
#include "testing/binary_plist.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_home.h"

namespace tessavin::platform {
namespace {

using tessavin::testing::arrayObject;
using tessavin::testing::asciiObject;
using tessavin::testing::binaryPlist;
using tessavin::testing::keyedList;
using tessavin::testing::plistWith;
using tessavin::testing::ref;
using tessavin::testing::utf16Object;
using Strings = std::optional<std::vector<std::string>>;

const std::string kKey = "TSExtraChromiumExtensionIDs";

std::string fromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The extension IDs a connector over a bundle with this Info.plist allows.
std::vector<std::string> chromiumIdsWith(const std::string& infoPlist) {
  tessavin::testing::TempDir root;
  tessavin::testing::makeBundle(root.path(), infoPlist);
  return tessavin::Connector({{"HOME", "/h"}}, Bundle(root.path())).chromiumIds();
}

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

// One dictionary, written by Python's plistlib as XML and as a binary list:
// the decoy key in a nested dictionary, every other kind of value, and
// entries that the binary form stores as UTF-16, shares, or gives a long
// count.
TEST(BundleTest, XmlAndBinaryFromAWriterGiveTheSameExtras) {
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleName</key>
	<string>Tessavin</string>
	<key>Numbers</key>
	<array>
		<integer>1</integer>
		<real>2.5</real>
		<true/>
		<data>
		AAE=
		</data>
		<date>2020-01-01T00:00:00Z</date>
	</array>
	<key>Other</key>
	<dict>
		<key>TSExtraChromiumExtensionIDs</key>
		<array>
			<string>decoy</string>
		</array>
	</dict>
	<key>TSExtraChromiumExtensionIDs</key>
	<array>
		<string>abcdefghijklmnopabcdefghijklmnop</string>
		<string>x</string>
		<string>x</string>
		<string></string>
		<string>é</string>
		<string>😀</string>
		<string>a&amp;b&lt;c&gt;</string>
		<string>yyyyyyyyyyyyyyyyyyyy</string>
	</array>
</dict>
</plist>
)";
  const std::string binary = fromHex(
      "62706c6973743030d40102030405060c0f5c434642756e646c654e616d65574e756d62657273554f746865725f"
      "101b545345787472614368726f6d69756d457874656e73696f6e49447358546573736176696ea50708090a0b10"
      "01234004000000000000094200013341c1de0c40000000d1040da10e556465636f79a810111112131415165f10"
      "206162636465666768696a6b6c6d6e6f706162636465666768696a6b6c6d6e6f705178506100e962d83dde0056"
      "6126623c633e5f1014797979797979797979797979797979797979797908111e262c4a53595b6465687174767c"
      "85a8aaabaeb3ba00000000000001010000000000000017000000000000000000000000000000d1");
  const std::vector<std::string> want = {tessavin::Connector::builtInChromiumIds[0],
                                         tessavin::Connector::builtInChromiumIds[1],
                                         "abcdefghijklmnopabcdefghijklmnop",
                                         "x",
                                         "\xC3\xA9",
                                         "\xF0\x9F\x98\x80",
                                         "a&b<c>",
                                         std::string(20, 'y')};
  EXPECT_EQ(chromiumIdsWith(xml), want);
  EXPECT_EQ(chromiumIdsWith(binary), want);
  EXPECT_EQ(plist::stringArray(xml, "Absent"), std::nullopt);
  EXPECT_EQ(plist::stringArray(binary, "Absent"), std::nullopt);
}

// XML is read as XML: what a comment, a processing instruction or a CDATA
// section holds is not structure, references are resolved, and nothing
// declared or fetched can change the text.
TEST(BundleTest, XmlListsAreReadAsXml) {
  const std::string ids = "<key>" + kKey + "</key><array><string>x</string></array>";
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string body = "<plist version=\"1.0\"><dict>" + ids + "</dict></plist>";
  const std::u16string utf16Body = u"<plist version=\"1.0\"><dict><key>" +
                                   std::u16string(kKey.begin(), kKey.end()) +
                                   u"</key><array><string>\u00e9</string></array></dict></plist>";
  std::string utf16 = "\xFF\xFE";  // little-endian, with its byte-order mark
  for (char16_t unit : utf16Body) {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  const Strings x = std::vector<std::string>{"x"};
  // The key itself, spelled without its plain bytes.
  const auto keySpelled = [&](const std::string& spelling) {
    return "<plist><dict><key>" + spelling +
           "</key><array><string>x</string></array></dict></plist>";
  };
  const std::string k3 = kKey.substr(0, 3), rest = kKey.substr(3);
  struct Row {
    const char* name;
    std::string document;
    Strings want;
  };
  const Row rows[] = {
      {"the key through a character reference",
       keySpelled("&#" + std::to_string(static_cast<int>(kKey[0])) + ";" + kKey.substr(1)), x},
      {"the key split by a comment", keySpelled(k3 + "<!-- -->" + rest), x},
      {"the key split by a CDATA section", keySpelled(k3 + "<![CDATA[" + rest + "]]>"), x},
      {"the key split by a processing instruction", keySpelled(k3 + "<?p?>" + rest), x},
      {"markup inside comments",
       plistWith(kKey,
                 "<!-- <key>X</key><true/> --><!-- <b> -->"
                 "<array><!-- </array> --><string>x</string>"
                 "</array>"),
       x},
      {"markup inside a CDATA section",
       plistWith(kKey, "<array><string><![CDATA[a<b>&c</string>]]></string></array>"),
       std::vector<std::string>{"a<b>&c</string>"}},
      {"closing tags inside processing instructions",
       plistWith(kKey, "<?x </array></dict>?><array><?y </array>?><string>x</string></array>"), x},
      {"character references and predefined entities",
       plistWith(kKey, "<array><string>&#65;&#x1F600;&amp;&lt;&gt;&quot;&apos;</string></array>"),
       std::vector<std::string>{"A\xF0\x9F\x98\x80&<>\"'"}},
      {"no declaration, no document type", body, x},
      {"UTF-16 with a byte-order mark", utf16, std::vector<std::string>{"\xC3\xA9"}},
      {"the top dictionary without <plist>", "<dict>" + ids + "</dict>", x},
      {"the key twice: the last decides",
       plistWith(kKey,
                 "<string>y</string><key>" + kKey + "</key><array><string>x</string></array>"),
       x},
      {"the key twice, the last not an array",
       plistWith(kKey, "<array><string>x</string></array><key>" + kKey + "</key><true/>"),
       std::nullopt},
      {"an internal subset declaring an entity",
       head + "<!DOCTYPE plist [<!ENTITY e \"x\">]>" + "<plist><dict><key>" + kKey +
           "</key><array><string>&e;</string></array></dict></plist>",
       std::nullopt},
      {"an internal subset declaring nothing used", head + "<!DOCTYPE plist []>" + body,
       std::nullopt},
      {"an entity nothing declares", plistWith(kKey, "<array><string>a&e;b</string></array>"),
       std::nullopt},
      {"the key only in a nested dictionary",
       "<plist><dict><key>o</key><dict>" + ids + "</dict></dict></plist>", std::nullopt},
      {"the key padded with a blank",
       "<plist><dict><key>" + kKey + " </key><array><string>x</string></array></dict></plist>",
       std::nullopt},
      {"text between elements", plistWith(kKey, "<array>x<string>x</string></array>"),
       std::nullopt},
      {"an element no property list has", plistWith(kKey, "<array><b>x</b></array>"), std::nullopt},
      {"a key without its value", plistWith(kKey, "<array/><key>o</key>"), std::nullopt},
      {"two top objects", "<plist><dict>" + ids + "</dict><true/></plist>", std::nullopt},
      {"markup after the document", body + "<dict/>", std::nullopt},
      {"a tag left open", plistWith(kKey, "<array><string>x</string>"), std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(plist::stringArray(row.document, kKey), row.want) << row.name;
}

// A binary list is read through its top dictionary's keys and the one
// array: each object once, whatever else the list holds or how broken it is.
TEST(BundleTest, BinaryListsAreReadOnlyWhereTheKeyLeads) {
  // {kKey: ["x"], "o": <an array holding itself twice, an object that does
  // not exist and arrays nested 100,000 deep>}.
  std::vector<std::string> others = {"\xD2" + ref(1, 4) + ref(5, 4) + ref(2, 4) + ref(3, 4),
                                     asciiObject(kKey),
                                     "\xA1" + ref(4, 4),
                                     "\xA4" + ref(3, 4) + ref(3, 4) + ref(0xFFFFFF, 4) + ref(6, 4),
                                     asciiObject("x"),
                                     asciiObject("o")};
  for (std::size_t i = 0; i < 100000; ++i) others.push_back("\xA1" + ref(others.size() + 1, 4));
  others.push_back(asciiObject("y"));
  const std::string leaf(10000, 'l');
  const std::vector<std::size_t> leafTimes(199000, 3);
  std::vector<std::size_t> idThenLeaves = {4};
  idThenLeaves.insert(idThenLeaves.end(), leafTimes.begin(), leafTimes.end());
  std::u16string key16(kKey.begin(), kKey.end());
  std::string oneShort = binaryPlist(keyedList(kKey, {"\xA1" + ref(3, 1), asciiObject("x")}, 1), 1);
  oneShort.pop_back();
  const Strings x = std::vector<std::string>{"x"};
  struct Row {
    const char* name;
    std::string list;
    Strings want;
  };
  const Row rows[] = {
      {"a leaf named 199,000 times is given once",
       binaryPlist(
           keyedList(kKey, {arrayObject(idThenLeaves, 4), asciiObject(leaf), asciiObject("x")}, 4),
           4),
       std::vector<std::string>{"x", leaf}},
      {"a key and entries stored as UTF-16",
       binaryPlist(
           {"\xD1" + ref(1, 1) + ref(2, 1), utf16Object(key16), "\xA2" + ref(3, 1) + ref(4, 1),
            utf16Object(u"\u00e9"), utf16Object(u"\xD83D\xDE00")},
           1),
       std::vector<std::string>{"\xC3\xA9", "\xF0\x9F\x98\x80"}},
      {"a lone surrogate",
       binaryPlist(keyedList(kKey, {"\xA1" + ref(3, 1), utf16Object(u"a\xD83D")}, 1), 1),
       std::nullopt},
      {"a NUL in an entry",
       binaryPlist(keyedList(kKey, {"\xA1" + ref(3, 1), asciiObject(std::string("a\0", 2))}, 1), 1),
       std::nullopt},
      {"the array holding itself", binaryPlist(keyedList(kKey, {"\xA1" + ref(2, 1)}, 1), 1),
       std::nullopt},
      {"an entry beyond the last object", binaryPlist(keyedList(kKey, {"\xA1" + ref(9, 1)}, 1), 1),
       std::nullopt},
      {"a key that is not a text",
       binaryPlist({"\xD1" + ref(1, 1) + ref(2, 1), "\x10\x01", "\xA0"}, 1), std::nullopt},
      {"the key twice: the last decides",
       binaryPlist({"\xD2" + ref(1, 1) + ref(1, 1) + ref(2, 1) + ref(3, 1), asciiObject(kKey),
                    "\x09", "\xA1" + ref(4, 1), asciiObject("x")},
                   1),
       x},
      {"another value broken every way", binaryPlist(others, 4), x},
      {"a byte short", oneShort, std::nullopt},
      {"an entry's count larger than the list",
       binaryPlist(keyedList(kKey, {"\xA1" + ref(3, 1), "\x5F\x13" + std::string(8, '\x7F')}, 1),
                   1),
       std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(plist::stringArray(row.list, kKey), row.want) << row.name;
}

// Info.plist is read, and for a bundle that is examined judged, through the
// bundle's own file system: what that reads decides, and a read that fails
// or a list that another user may change gives no extras.
TEST(BundleTest, ThePropertyListComesThroughTheBundlesFileSystem) {
  using Call = tessavin::testing::FaultyFileSystem::Call;
  using Fake = tessavin::testing::FaultyFileSystem;
  struct Row {
    const char* name;
    // Sets the file system up for the bundle b.app, its twin c.app beside it.
    std::function<void(Fake&, const std::string& root, const std::string& twin)> answer;
    bool named;  // named by the caller, or found from its program and examined
    Strings want;
  };
  const Strings x = std::vector<std::string>{"x"};
  const Row rows[] = {
      {"named, read as it lies", [](Fake&, const std::string&, const std::string&) {}, true, x},
      {"named, read where the file system leads",
       [](Fake& f, const std::string& root, const std::string& twin) {
         f.redirect(root + "/Contents", twin + "/Contents");
       },
       true, std::vector<std::string>{"y"}},
      {"named, its read failing",
       [](Fake& f, const std::string&, const std::string&) {
         f.fail(Call::read, "Info.plist", EIO, 1, 0);
       },
       true, std::nullopt},
      {"examined, read as it lies", [](Fake&, const std::string&, const std::string&) {}, false, x},
      {"examined, its read failing",
       [](Fake& f, const std::string&, const std::string&) {
         f.fail(Call::read, "Info.plist", EACCES, 1, 0);
       },
       false, std::nullopt},
      {"examined, the list owned by another user",
       [](Fake& f, const std::string& root, const std::string&) {
         f.answerEntry(root + "/Contents/Info.plist",
                       EntryInfo{EntryInfo::Kind::regular, ::geteuid() + 1, ::getegid(), 0644});
       },
       false, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tessavin::testing::TempDir dir;
    const std::string root = dir / "b.app", twin = dir / "c.app";
    const std::string program = tessavin::testing::makeProgramBundle(root);
    tessavin::testing::makeBundle(root, plistWith(kKey, "<array><string>x</string></array>"));
    tessavin::testing::makeBundle(twin, plistWith(kKey, "<array><string>y</string></array>"));
    ASSERT_EQ(::chmod((root + "/Contents/Info.plist").c_str(), 0644), 0);  // whatever the umask
    const auto files = std::make_shared<Fake>();
    files->answerFoldersAbove(dir.path());
    row.answer(*files, root, twin);
    const Bundle bundle = row.named ? Bundle(root, files) : Bundle::containing(program, files);
    EXPECT_EQ(bundle.stringArray(kKey), row.want);
  }
}

TEST(BundleTest, ListsUpToTheSizeCapAreReadWhole) {
  std::string manyXml;
  std::vector<std::string> objects = keyedList(kKey, {}, 4);
  std::vector<std::size_t> refs;
  for (int i = 0; i < 20000; ++i) {
    const std::string id = "id" + std::to_string(i);
    manyXml += "<string>" + id + "</string>";
    // Repeated texts: the writer stores each once and refers to it twice.
    refs.push_back(objects.size() + 1);
    refs.push_back(objects.size() + 1);
    objects.push_back(asciiObject(id));
  }
  objects.insert(objects.begin() + 2, arrayObject(refs, 4));
  EXPECT_EQ(chromiumIdsWith(plistWith(kKey, "<array>" + manyXml + "</array>")).size(), 20002u);
  EXPECT_EQ(chromiumIdsWith(binaryPlist(objects, 4)).size(), 20002u);

  const std::string head = plistWith(kKey, "<array><string>x</string></array>");
  const std::string padding = "<!-- " + std::string(1000, '.') + " -->";
  std::string full = head + repeat(padding, (plist::kMaxFileSize - head.size()) / padding.size());
  full += std::string(plist::kMaxFileSize - full.size(), '\n');
  EXPECT_EQ(plist::stringArray(full, kKey), (std::vector<std::string>{"x"}));
  EXPECT_EQ(plist::stringArray(full + "\n", kKey), std::nullopt);
}

}  // namespace
}  // namespace tessavin::platform
