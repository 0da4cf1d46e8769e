#include "connector/policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "connector/connector.h"
#include "testing/binary_plist.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using Reason = PolicyBlock::Reason;
using testing::plistWith;

const std::string kHost(Connector::hostName);

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::optional<Reason> reasonOf(const NativeMessagingPolicies& policies) {
  const PolicySource source{"/p", policies};
  auto block = policyBlock({&source, 1}, kHost);
  if (!block) return std::nullopt;
  EXPECT_EQ(block->file, "/p");
  return block->reason;
}

TEST(PolicyTest, JsonPolicyTextsAgainstBlocks) {
  struct Row {
    const char* name;
    std::string text;
    std::optional<Reason> want;
  };
  const std::string host = "\"" + kHost + "\"";
  const Row rows[] = {
      {"no policy", "{}", std::nullopt},
      {"user-level hosts off", R"({"NativeMessagingUserLevelHosts": false})",
       Reason::userLevelHostsOff},
      {"user-level hosts on", R"({"NativeMessagingUserLevelHosts": true})", std::nullopt},
      {"user-level hosts off as a text, which the browser refuses",
       R"({"NativeMessagingUserLevelHosts": "false"})", std::nullopt},
      {"off, even with our host allowed",
       R"({"NativeMessagingUserLevelHosts": false, "NativeMessagingAllowlist": [)" + host + "]}",
       Reason::userLevelHostsOff},
      {"every host blocked", R"({"NativeMessagingBlocklist": ["*"]})", Reason::blocksAll},
      {"our host blocked", R"({"NativeMessagingBlocklist": ["a.b", )" + host + "]}",
       Reason::blocksHost},
      {"every host blocked but ours allowed",
       R"({"NativeMessagingBlocklist": ["*"], "NativeMessagingAllowlist": [)" + host + "]}",
       std::nullopt},
      {"every host blocked, another allowed",
       R"({"NativeMessagingBlocklist": ["*"], "NativeMessagingAllowlist": ["a.b"]})",
       Reason::blocksAll},
      {"another host blocked", R"({"NativeMessagingBlocklist": ["a.b"]})", std::nullopt},
      {"our host in capitals: another host",
       R"({"NativeMessagingBlocklist": [")" + upper(kHost) + "\"]}", std::nullopt},
      {"a wildcard as a text, not a list", R"({"NativeMessagingBlocklist": "*"})", std::nullopt},
      {"a list holding a number", R"({"NativeMessagingBlocklist": ["*", 1]})", std::nullopt},
      {"the allowlist alone", R"({"NativeMessagingAllowlist": []})", std::nullopt},
      {"a list at the top", R"([{"NativeMessagingBlocklist": ["*"]}])", std::nullopt},
      {"not JSON", R"({"NativeMessagingBlocklist": ["*"])", std::nullopt},
      {"a NUL inside", std::string(R"({"NativeMessagingBlocklist": ["*"]})") + '\0', std::nullopt},
      {"nested beyond the bound",
       R"({"NativeMessagingBlocklist": ["*"], "x": )" + std::string(kPolicyJsonMaxNesting, '[') +
           std::string(kPolicyJsonMaxNesting, ']') + "}",
       std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(reasonOf(policiesFromJson(row.text)), row.want) << row.name;
}

// The forms the browser's reader takes besides strict JSON, alone and
// together, and the near misses it refuses: a refused file sets nothing,
// though each names the blocklist.
TEST(PolicyTest, JsonFormsTheBrowserReads) {
  using Strings = std::vector<std::string>;
  auto blocks = [](Strings list) { return NativeMessagingPolicies{{}, std::move(list), {}, {}}; };
  const NativeMessagingPolicies nothing;
  const std::string blocklist = R"("NativeMessagingBlocklist": ["*"])";
  auto nested = [&](std::size_t depth) {
    return "{" + blocklist + ", \"x\": " + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  struct Row {
    const char* name;
    std::string text;
    NativeMessagingPolicies want;
  };
  const Row rows[] = {
      {"a line comment", "// set by IT\n{" + blocklist + "} // done", blocks({"*"})},
      {"a line comment ended by CR", "{// x\r" + blocklist + "}", blocks({"*"})},
      {"a block comment", "{/* one\n two */" + blocklist + "/**/}", blocks({"*"})},
      {"a comment holding a quote and a bracket", "{/* \"] */" + blocklist + "} // \"",
       blocks({"*"})},
      {"a trailing comma in the object", "{" + blocklist + ",}", blocks({"*"})},
      {"a trailing comma in the list", R"({"NativeMessagingBlocklist": ["*",]})", blocks({"*"})},
      {"trailing commas in nested lists, a comment between",
       "{\"x\": [[1,], [2, [3,],],], " + blocklist + ", /* end */ }", blocks({"*"})},
      {"a \\x escape", R"({"NativeMessagingBlocklist": ["\x2A", "\x41", "\x41\x42"]})",
       blocks({"*", "A", "AB"})},
      {"a \\x escape is a character, not a byte", R"({"NativeMessagingBlocklist": ["\xe9"]})",
       blocks({"\xC3\xA9"})},
      {"an escaped backslash before x", R"({"NativeMessagingBlocklist": ["\\x41"]})",
       blocks({"\\x41"})},
      {"raw line breaks in a string", "{\"NativeMessagingBlocklist\": [\"a\nb\", \"c\r\nd\"]}",
       blocks({"a\nb", "c\r\nd"})},
      {"a comment inside a string is text", R"({"NativeMessagingBlocklist": ["/* a */", "//b"]})",
       blocks({"/* a */", "//b"})},
      {"a URL's // stays",
       R"({"URLBlocklist": ["https://a.b/c"], "NativeMessagingBlocklist": ["*"]})", blocks({"*"})},
      {"every form at once",
       "\xEF\xBB\xBF// managed\n{\n  \"NativeMessagingUserLevelHosts\": false, /* off */\n"
       "  \"NativeMessagingAllowlist\": [\"com.\\x61\",\n \"two\nlines\",],\n}\n",
       {false, {}, Strings{"com.a", "two\nlines"}, {}}},
      {"the old names, which set nothing but are named",
       R"({"NativeMessagingWhitelist": ["x"], "NativeMessagingBlacklist": ["*"]})",
       {{}, {}, {}, {"NativeMessagingBlacklist", "NativeMessagingWhitelist"}}},
      {"the last of a policy named twice, though of the wrong type",
       "{" + blocklist + ", \"NativeMessagingBlocklist\": \"*\"}", nothing},
      {"nesting as deep as the browser reads", nested(kPolicyJsonMaxNesting), blocks({"*"})},

      {"nesting deeper than the browser reads", nested(kPolicyJsonMaxNesting + 1), nothing},
      {"a comma with nothing before it", R"({"NativeMessagingBlocklist": [,"*"]})", nothing},
      {"a lone comma in a list", "{" + blocklist + ", \"x\": [,]}", nothing},
      {"a lone comma in an object", "{" + blocklist + ", \"x\": {,}}", nothing},
      {"two commas", R"({"NativeMessagingBlocklist": ["*",,]})", nothing},
      {"a comma after a name", "{" + blocklist + ", \"x\",}", nothing},
      {"a block comment never closed", "{" + blocklist + "} /* ", nothing},
      {"a lone slash", "{" + blocklist + "} /", nothing},
      {"a comment inside a word", "{" + blocklist + ", \"x\": tr/**/ue}", nothing},
      {"a \\x with one digit", R"({"NativeMessagingBlocklist": ["*", "\x4"]})", nothing},
      {"a \\x with no digits", R"({"NativeMessagingBlocklist": ["*", "\xZZ"]})", nothing},
      {"a \\v escape", R"({"NativeMessagingBlocklist": ["*", "\v"]})", nothing},
      {"an escaped raw line break", "{\"NativeMessagingBlocklist\": [\"*\", \"\\\n\"]}", nothing},
      {"a raw tab in a string", "{\"NativeMessagingBlocklist\": [\"*\", \"\t\"]}", nothing},
      {"a number too large for a double", "{" + blocklist + ", \"x\": 1e400}", nothing},
      {"a NUL in a string",
       "{\"NativeMessagingBlocklist\": [\"*\", \"" + std::string(1, '\0') + "\"]}", nothing},
  };
  for (const Row& row : rows) EXPECT_EQ(policiesFromJson(row.text), row.want) << row.name;
}

// The rewrite leaves strict JSON alone and makes the rest strict without
// touching what strings hold.
TEST(PolicyTest, LenientTextBecomesTheStrictJsonItMeans) {
  const std::pair<std::string, std::string> rows[] = {
      {R"({"a": ["//", "/*", "\u0041\\x41"], "b": [1, {}]})",
       R"({"a": ["//", "/*", "\u0041\\x41"], "b": [1, {}]})"},
      {"{\"a\": [1, /* c */],// d\n}", "{\"a\": [1   ]  \n}"},
      {"[\"\\x4a\n\"]", "[\"\\u004a\\n\"]"},
  };
  for (const auto& [text, strict] : rows) EXPECT_EQ(strictJsonFromPolicyText(text), strict) << text;
}

TEST(PolicyTest, ManagedPreferencesInEitherForm) {
  using testing::asciiObject;
  using testing::binaryPlist;
  using testing::keyedList;
  using testing::ref;
  struct Row {
    const char* name;
    std::string list;
    std::optional<Reason> want;
  };
  const Row rows[] = {
      {"XML: user-level hosts off", plistWith("NativeMessagingUserLevelHosts", "<false/>"),
       Reason::userLevelHostsOff},
      {"XML: user-level hosts on", plistWith("NativeMessagingUserLevelHosts", "<true/>"),
       std::nullopt},
      {"XML: off as an integer", plistWith("NativeMessagingUserLevelHosts", "<integer>0</integer>"),
       std::nullopt},
      {"XML: every host blocked",
       plistWith("NativeMessagingBlocklist", "<array><string>*</string></array>"),
       Reason::blocksAll},
      {"XML: malformed", plistWith("NativeMessagingUserLevelHosts", "<false>"), std::nullopt},
      {"binary: user-level hosts off",
       binaryPlist(keyedList("NativeMessagingUserLevelHosts", {"\x08"}, 1), 1),
       Reason::userLevelHostsOff},
      {"binary: user-level hosts on",
       binaryPlist(keyedList("NativeMessagingUserLevelHosts", {"\x09"}, 1), 1), std::nullopt},
      {"binary: our host blocked",
       binaryPlist(
           keyedList("NativeMessagingBlocklist", {"\xA1" + ref(3, 1), asciiObject(kHost)}, 1), 1),
       Reason::blocksHost},
      {"binary: a null where the boolean goes",
       binaryPlist(keyedList("NativeMessagingUserLevelHosts", {std::string(1, '\0')}, 1), 1),
       std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(reasonOf(policiesFromPlist(row.list)), row.want) << row.name;
}

// The browser merges a folder's files policy by policy, the last name in
// byte order winning; whatever it cannot read it ignores.
TEST(PolicyTest, AFolderOfFilesDecidesPolicyByPolicy) {
  testing::TempDir dir;
  const std::string folder = dir / "managed";
  testing::writeFile(folder + "/10-off.json", R"({"NativeMessagingBlocklist": ["*"]})");
  testing::writeFile(folder + "/20-theme.json", R"({"BrowserThemeColor": "#000000"})");
  auto block = [&](const platform::FileSystem& files) {
    return policyBlock(readPolicyFolder(files, folder), kHost);
  };
  const auto& real = *platform::posixFileSystem();
  EXPECT_EQ(block(real), (PolicyBlock{Reason::blocksAll, folder + "/10-off.json"}));

  // A later file's value stands, also an empty list; a name without
  // ".json" is read like any other.
  testing::writeFile(folder + "/30-open", R"({"NativeMessagingBlocklist": []})");
  EXPECT_EQ(block(real), std::nullopt);
  testing::writeFile(folder + "/05-first.json", R"({"NativeMessagingUserLevelHosts": false})");
  EXPECT_EQ(block(real), (PolicyBlock{Reason::userLevelHostsOff, folder + "/05-first.json"}));

  // Unreadable, not a regular file, too large: no block, and no wait.
  testing::FaultyFileSystem faulty;
  faulty.fail(testing::FaultyFileSystem::Call::read, "05-first", EACCES, 1, 0);
  EXPECT_EQ(block(faulty), std::nullopt);
  ::unlink((folder + "/05-first.json").c_str());
  ASSERT_EQ(::mkfifo((folder + "/00-fifo.json").c_str(), 0644), 0);
  EXPECT_EQ(block(real), std::nullopt);

  // A file at our bound is read; one byte more and it is reported instead,
  // as the browser reads it all the same.
  const std::string head = R"({"NativeMessagingBlocklist": ["*"], "x": ")";
  std::string atBound = head + std::string(kPolicyFileSizeLimit - head.size() - 2, 'x') + "\"}";
  testing::writeFile(folder + "/98-large.json", atBound);
  EXPECT_EQ(block(real), (PolicyBlock{Reason::blocksAll, folder + "/98-large.json"}));
  EXPECT_TRUE(tooLargePolicyFiles(readPolicyFolder(real, folder)).empty());
  atBound.insert(head.size(), "x");
  testing::writeFile(folder + "/98-large.json", atBound);
  EXPECT_EQ(block(real), std::nullopt);
  EXPECT_EQ(tooLargePolicyFiles(readPolicyFolder(real, folder)),
            std::vector<std::string>{folder + "/98-large.json"});

  EXPECT_TRUE(readPolicyFolder(real, dir / "absent").empty());
  EXPECT_TRUE(readPolicyFolder(real, folder + "/30-open").empty());
}

TEST(PolicyTest, TheUsersManagedPreferencesComeBeforeTheMachines) {
  testing::TempDir dir;
  const std::vector<std::string> paths = {dir / "user/a.plist", dir / "a.plist"};
  testing::writeFile(paths[1],
                     plistWith("NativeMessagingBlocklist", "<array><string>*</string></array>"));
  const auto& real = *platform::posixFileSystem();
  EXPECT_EQ(policyBlock(readManagedPreferences(real, paths), kHost),
            (PolicyBlock{Reason::blocksAll, paths[1]}));
  testing::writeFile(paths[0], plistWith("NativeMessagingBlocklist", "<array/>"));
  EXPECT_EQ(policyBlock(readManagedPreferences(real, paths), kHost), std::nullopt);
}

}  // namespace
}  // namespace tessavin
