#include "connector/policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>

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
      {"not JSON", R"({"NativeMessagingBlocklist": ["*"],})", std::nullopt},
      {"a NUL inside", std::string(R"({"NativeMessagingBlocklist": ["*"]})") + '\0', std::nullopt},
      {"nested beyond the bound",
       R"({"NativeMessagingBlocklist": ["*"], "x": )" + std::string(100, '[') +
           std::string(100, ']') + "}",
       std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(reasonOf(policiesFromJson(row.text)), row.want) << row.name;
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
  testing::writeFile(folder + "/99-huge.json", R"({"NativeMessagingBlocklist": ["*"], "x": ")" +
                                                   std::string(kPolicyFileSizeLimit, 'x') + "\"}");
  EXPECT_EQ(block(real), std::nullopt);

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
