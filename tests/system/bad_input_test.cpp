// Manifests, home folders and host paths that are not what anyone would
// write: very deep, very long, holding NUL or text that is not UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "connector/connector.h"
#include "connector/disconnect.h"
#include "connector/manifest.h"
#include "connector/manifest_file.h"
#include "connector/platform/files.h"
#include "connector/repair.h"
#include "connector/state.h"
#include "programs.h"
#include "testing/child_process.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using State = Connector::State;
using faults::helperProgram;
using testing::browser;
using testing::TempHome;

const std::string kOrigins =
    R"(["chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/","chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/"])";

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

testing::ChildResult run(const platform::Environment& env, const char* command) {
  return testing::runChild(helperProgram(), {helperProgram(), command}, env, "", 20);
}

TEST(DeepManifestTest, AMillionLevelsDoNotOverflowTheStack) {
  constexpr std::size_t kDepth = 1000000;
  // Deep, yet far under the size a manifest may have, so the parser sees it.
  constexpr std::size_t kReadDepth = 12000;
  struct Row {
    const char* name;
    std::string manifest;
    bool ours;
  };
  const std::string deepArray = repeat("[", kDepth) + repeat("]", kDepth);
  const std::string readArray = repeat("[", kReadDepth) + repeat("]", kReadDepth);
  const Row rows[] = {
      {"unclosed arrays", repeat("[", kDepth), false},
      {"closed arrays", deepArray, false},
      {"unclosed objects", repeat("{\"a\":", kDepth), false},
      {"deep member beside ours",
       "{\"deep\":" + deepArray + ",\"path\":\"$HOST\",\"allowed_origins\":" + kOrigins + "}",
       false},
      {"unclosed arrays within the size limit", repeat("[", kReadDepth), false},
      {"unclosed objects within the size limit", repeat("{\"a\":", kReadDepth), false},
      // Nesting is bounded while reading: a manifest too deep is no manifest,
      // wherever the depth lies; one just within the bound is read whole.
      {"deep member beside ours within the size limit",
       "{\"deep\":" + readArray + ",\"path\":\"$HOST\",\"allowed_origins\":" + kOrigins + "}",
       false},
      {"member at the depth bound beside ours",
       "{\"deep\":" + repeat("[", 63) + repeat("]", 63) +
           ",\"path\":\"$HOST\",\"allowed_origins\":" + kOrigins + "}",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome home;
    home.install(browser("chrome"));
    Connector c = home.connector();
    std::string manifest = row.manifest;
    if (auto at = manifest.find("$HOST"); at != std::string::npos)
      manifest.replace(at, 5, c.hostPath());
    testing::writeFile(c.manifestURL(c.browser("chrome")), manifest);
    EXPECT_EQ(state(c, c.browser("chrome")), row.ours ? State::connected() : State::off());
    repairMoved(c);
    disconnectAll(c);
    EXPECT_EQ(testing::exists(c.manifestURL(c.browser("chrome"))), !row.ours);
  }
}

TEST(OddManifestTextTest, NulSurrogatesAndEncodings) {
  struct Row {
    const char* name;
    std::string manifest;
    State want;
  };
  const Row rows[] = {
      {"escaped NUL in the path", R"({"path":"/a\u0000b"})",
       State::otherHost(std::string("/a\0b", 4))},
      {"raw NUL inside a string", std::string("{\"path\":\"/a\0b\"}", 15), State::off()},
      {"NUL after the object", std::string("{\"path\":\"/a\"}\0", 14), State::off()},
      {"our manifest, NUL, then junk", "$OURS" + std::string("\0junk", 5), State::off()},
      {"surrogate pair", R"({"path":"/\ud83d\ude00"})", State::otherHost("/\xF0\x9F\x98\x80")},
      {"lone low surrogate", R"({"path":"/\udc00"})", State::off()},
      {"high surrogate then a letter", R"({"path":"/\ud800x"})", State::off()},
      {"surrogate written as raw bytes", "{\"path\":\"/\xED\xA0\x80\"}", State::off()},
      {"overlong slash", "{\"path\":\"\xC0\xAF\"}", State::off()},
      {"text cut inside a character", "{\"path\":\"/\xE2\x82\"}", State::off()},
  };
  for (const Row& row : rows) {
    TempHome home;
    home.install(browser("chrome"));
    Connector c = home.connector();
    std::string manifest = row.manifest;
    if (manifest.rfind("$OURS", 0) == 0)
      manifest.replace(0, 5, manifestData(c, c.browser("chrome")));
    testing::writeFile(c.manifestURL(c.browser("chrome")), manifest);
    EXPECT_EQ(state(c, c.browser("chrome")), row.want) << row.name;
  }
}

TEST(OddManifestTextTest, HugeTextsAreReadWholeUpToTheLimit) {
  TempHome home;
  home.install(browser("chrome"));
  home.install(browser("edge"));
  Connector c = home.connector();
  // Exactly the most a manifest may have is read whole.
  const std::string wrapper = R"({"path":""})";
  const std::string longPath = "/" + std::string(kManifestSizeLimit - wrapper.size() - 1, 'p');
  testing::writeFile(c.manifestURL(c.browser("chrome")), R"({"path":")" + longPath + "\"}");
  testing::writeFile(c.manifestURL(c.browser("edge")), R"({"path":")" + longPath + "p\"}");
  EXPECT_EQ(state(c, c.browser("chrome")), State::otherHost(longPath));
  EXPECT_EQ(state(c, c.browser("edge")), State::off())
      << "larger than any manifest is read as unusable";
  testing::writeFile(c.manifestURL(c.browser("edge")),
                     R"({"path":")" + std::string(17 << 20, 'p') + "\"}");
  EXPECT_EQ(state(c, c.browser("edge")), State::off());

  // The program prints such a path whole, escaping what needs it, in one line.
  testing::writeFile(c.manifestURL(c.browser("chrome")),
                     R"({"path":"/\u0000\t)" + std::string(60000, 'q') + "\"}");
  auto status = run(home.env(), "--status");
  EXPECT_EQ(status.status, 0);
  EXPECT_NE(status.out.find("\nchrome: otherHost(\"/\\0\\t" + std::string(60000, 'q') +
                            "\")\nedge: off\n"),
            std::string::npos);
}

TEST(OddEnvironmentTest, HomeThatIsNotUtf8TooLongOrNotAFolder) {
  TempHome base;
  const std::string badName = base / "home-\xFF\xFE";
  const Connector bad({{"HOME", badName}}, platform::Bundle("/b"));
  const std::string manifest = bad.manifestURL(bad.browser("chrome"));
  std::filesystem::create_directories(bad.browser("chrome").dataDirs.front());
  testing::writeFile(base / "home-fifo.keep", "");
  ASSERT_EQ(::mkfifo((base / "home-fifo").c_str(), 0644), 0);
  const std::string replaced = base / "home-\xEF\xBF\xBD\xEF\xBF\xBD";

  auto connect = run({{"HOME", badName}, {"TESSAVIN_HELPER_HOST", base.host()}}, "--connect");
  EXPECT_EQ(connect.status, 0);
  EXPECT_EQ(connect.out,
            "Connected: Google Chrome\n  " + replaced + manifest.substr(badName.size()) + "\n")
      << "what is shown is valid UTF-8";
  EXPECT_TRUE(testing::exists(manifest)) << "what is written uses the bytes as they are";

  struct Row {
    const char* name;
    std::string home;
    std::string vaultReason;
  };
  const Row rows[] = {
      {"longer than any path", "/" + std::string(5000, 'h'), "File name too long"},
      {"a fifo", base / "home-fifo", "Not a directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::Environment env{{"HOME", row.home}, {"TESSAVIN_HELPER_HOST", base.host()}};
    auto status = run(env, "--status");
    EXPECT_EQ(status.status, 0);
    EXPECT_NE(status.out.find("\nvault: blocked ("), std::string::npos)
        << status.out.substr(0, 300);
    EXPECT_NE(status.out.find(row.vaultReason + ".)\nchrome: notInstalled\n"), std::string::npos);
    EXPECT_EQ(run(env, "--connect").out, "No supported browser found.\n");
    EXPECT_EQ(run(env, "--disconnect").out, "Disconnected.\n");
  }
}

TEST(OddEnvironmentTest, HostPathThatIsNotUtf8OrTooLong) {
  struct Row {
    const char* name;
    std::string file;
  };
  const Row rows[] = {
      {"invalid byte", "host-\xFF"},
      {"surrogate as raw bytes", "host-\xED\xA0\x80"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome home;
    home.install(browser("chrome"));
    const std::string host = home / row.file;
    testing::writeFile(host, "#!/bin/sh\n");
    testing::makeExecutable(host);
    platform::Environment env{{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", host}};
    auto connect = run(env, "--connect");
    EXPECT_EQ(connect.status, 1);
    EXPECT_EQ(connect.out.rfind("Error: The manifest for Google Chrome cannot be written", 0), 0u)
        << connect.out;
    EXPECT_EQ(connect.out.find('\xFF'), std::string::npos) << "the error itself is valid UTF-8";
    const std::string folder = home.dataDir(browser("chrome")) + "/NativeMessagingHosts";
    EXPECT_TRUE(testing::listFolder(folder).empty()) << "no manifest, no temporary";
    auto status = run(env, "--status");
    const std::string hostLine = status.out.substr(0, status.out.find('\n'));
    EXPECT_EQ(hostLine.rfind("host: " + home.path() + "/host-\xEF\xBF\xBD", 0), 0u) << hostLine;
    EXPECT_TRUE(hostLine.ends_with("\xEF\xBF\xBD (present)")) << hostLine;
  }

  TempHome home;
  home.install(browser("chrome"));
  // Far beyond any path, and as long as one variable may be.
  const std::string longHost = "/" + std::string(100000, 'x');
  platform::Environment env{{"HOME", home.path()}, {"TESSAVIN_HELPER_HOST", longHost}};
  auto status = run(env, "--status");
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out.substr(0, status.out.find('\n')), "host: " + longHost + " (MISSING)");
  auto connect = run(env, "--connect");
  EXPECT_EQ(connect.status, 1);
  EXPECT_EQ(connect.out.rfind("Error: The browser connector is missing", 0), 0u);
  EXPECT_FALSE(testing::exists(home.dataDir(browser("chrome")) + "/NativeMessagingHosts"));
}

}  // namespace
}  // namespace tessavin
