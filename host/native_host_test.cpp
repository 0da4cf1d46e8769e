#include "host/native_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <utility>

#include "connector/build_config.h"
#include "host/test_support.h"
#include "testing/temp_home.h"

namespace tessavin::host {
namespace {

using nlohmann::json;
using tessavin::testing::TempHome;
using namespace tessavin::host::testing;

const std::string kChromeOrigin = "chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/";
const std::string kExtraId = "abcdefghijklmnopabcdefghijklmnop";

struct Outcome {
  int status;
  std::vector<json> replies;
  std::size_t consumed;  // bytes of input read
};

class HostTest : public ::testing::Test {
 protected:
  // The host's setup for the temporary home, with a bundle that lists
  // kExtraId.
  host::Setup setup() const {
    std::string root = home_ / "Helper.app";
    tessavin::testing::makeBundle(
        root, tessavin::testing::plistWith("TSExtraChromiumExtensionIDs",
                                           "<array><string>" + kExtraId + "</string></array>"));
    return host::setupFor(home_.env(), platform::Bundle(root));
  }

  Outcome run(const std::string& input, std::vector<std::string> args = {kChromeOrigin}) const {
    StringSource in(input);
    StringSink out;
    int status = host::run(setup(), args, in, out);
    return {status, parseFrames(out.data()), in.position()};
  }

  std::string vaultPath(int candidate) const {
    return setup().vaultCandidates[static_cast<std::size_t>(candidate)];
  }

  TempHome home_;
};

TEST_F(HostTest, HelloGivesTheVersionAndEndOfInputEndsWithStatusZero) {
  Outcome o = run(frame({{"type", "hello"}}) + frame({{"type", "hello"}, {"extra", true}}));
  EXPECT_EQ(o.status, 0);
  json hello = {{"type", "hello"}, {"version", TESSAVIN_VERSION}};
  EXPECT_EQ(o.replies, (std::vector<json>{hello, hello}));

  EXPECT_EQ(run("").status, 0);
}

TEST_F(HostTest, GetVaultStreamsTheFileInChunksWithItsSizeAndDigest) {
  struct Case {
    std::size_t size;
    std::size_t chunks;
    std::string sha256;
  };
  const Case cases[] = {
      {2 * vaultChunkSize + 1000, 3,
       "a872fa49054b5ed57c6f522aaee33ecd27f98290dcb4ac2723af3b3e39c498a0"},
      {vaultChunkSize, 1, "079bc6629d96946af19a2c959fd069a397ac3d8156f89d74c7eaf941980f1538"},
      {0, 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string vault = patternBytes(c.size);
    tessavin::testing::writeFile(vaultPath(1), vault);

    StringSource in(frame({{"type", "getVault"}}));
    StringSink out;
    ASSERT_EQ(host::run(setup(), {kChromeOrigin}, in, out), 0);
    std::vector<json> replies = parseFrames(out.data());

    ASSERT_EQ(replies.size(), c.chunks + 1);
    EXPECT_EQ(joinChunks(replies), vault);
    EXPECT_EQ(replies.back(), (json{{"type", "vaultEnd"}, {"size", c.size}, {"sha256", c.sha256}}));
  }
}

TEST_F(HostTest, GetVaultSendsTheBytesTheJsonWriterWouldFrameOneWritePerMessage) {
  // Three chunks, the last one short: the frames are compared byte for byte
  // with messages built by the JSON writer from OpenSSL's base64 and digest.
  const std::size_t chunk = 512u << 10;
  const std::string vault = patternBytes(2 * chunk + 1000);
  tessavin::testing::writeFile(vaultPath(1), vault);
  std::string expected;
  std::size_t messages = 0;
  for (std::size_t at = 0; at < vault.size(); at += chunk, ++messages)
    expected += frame({{"type", "vaultChunk"},
                       {"index", messages},
                       {"data", encodeBase64(std::string_view(vault).substr(at, chunk))}});
  expected += frame({{"type", "vaultEnd"}, {"size", vault.size()}, {"sha256", sha256Hex(vault)}});
  ++messages;

  StringSource in(frame({{"type", "getVault"}}));
  StringSink out;
  ASSERT_EQ(host::run(setup(), {kChromeOrigin}, in, out), 0);
  EXPECT_EQ(out.data().size(), expected.size());
  EXPECT_TRUE(out.data() == expected) << "the replies differ from the JSON writer's";
  EXPECT_EQ(out.writes(), messages);
}

TEST_F(HostTest, AVaultThatChangesWhileItStreamsIsNotVouchedFor) {
  const std::size_t size = 3 * (512u << 10) + 7;
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> meddle;
  };
  const Case cases[] = {
      {"truncated", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 1000), 0); }},
      {"cut to nothing", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
      {"grown",
       [&](const std::string& p) {
         ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(size + 10)), 0);
       }},
      {"last byte rewritten in place",
       [&](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "r+");
         ASSERT_NE(f, nullptr);
         std::fseek(f, static_cast<long>(size - 1), SEEK_SET);
         std::fputc('!', f);
         std::fclose(f);
       }},
      // The old bytes still arrive whole through the open descriptor, but
      // they are no longer the vault.
      {"replaced by another file of the same size",
       [&](const std::string& p) {
         tessavin::testing::writeFile(p + ".new", std::string(size, 'n'));
         ASSERT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = vaultPath(1);
    const std::string vault = patternBytes(size);
    tessavin::testing::writeFile(path, vault);
    // An old time stamp, so that a change within the clock's tick still shows.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);

    StringSource in(frame({{"type", "getVault"}}) + frame({{"type", "hello"}}));
    MeddlingSink out([&] { c.meddle(path); });
    ASSERT_EQ(host::run(setup(), {kChromeOrigin}, in, out), 0);
    std::vector<json> replies = parseFrames(out.data());
    ASSERT_GE(replies.size(), 2u);
    EXPECT_EQ(replies.back()["type"], "hello") << "the host goes on";
    const json& last = replies[replies.size() - 2];
    EXPECT_EQ(last["type"], "error");
    EXPECT_EQ(last["code"], "vaultChanged");
    EXPECT_TRUE(last["message"].is_string());
  }
}

TEST_F(HostTest, AVaultOverTheCapIsRefusedUnread) {
  // Sparse: the test costs no disk.
  const std::string path = vaultPath(1);
  tessavin::testing::writeFile(path, "");
  ASSERT_EQ(::truncate(path.c_str(), (off_t{2} << 30) + 1), 0);
  Outcome o = run(frame({{"type", "getVault"}}) + frame({{"type", "hello"}}));
  EXPECT_EQ(o.status, 0);
  ASSERT_EQ(o.replies.size(), 2u);
  EXPECT_EQ(o.replies[0]["code"], "vaultTooLarge");
  EXPECT_TRUE(o.replies[0]["message"].is_string());
  EXPECT_EQ(o.replies[1]["type"], "hello");
}

TEST_F(HostTest, GetVaultReadsTheCandidateThatCheckVaultFinds) {
  tessavin::testing::writeFile(vaultPath(0), "container vault");
  tessavin::testing::writeFile(vaultPath(1), "other vault");
  Outcome o = run(frame({{"type", "getVault"}}));
  EXPECT_EQ(joinChunks(o.replies), "container vault");
}

TEST_F(HostTest, MissingOrBlockedVaultIsAnErrorAndTheHostGoesOn) {
  auto error = [&](const std::string& code) {
    Outcome o = run(frame({{"type", "getVault"}}) + frame({{"type", "hello"}}));
    EXPECT_EQ(o.status, 0);
    ASSERT_EQ(o.replies.size(), 2u);
    EXPECT_EQ(o.replies[0]["type"], "error");
    EXPECT_EQ(o.replies[0]["code"], code);
    EXPECT_FALSE(o.replies[0]["message"].get<std::string>().empty());
    EXPECT_EQ(o.replies[1]["type"], "hello");
  };
  error("vaultMissing");

  // A first candidate that cannot be read hides a readable second one.
  tessavin::testing::writeFile(vaultPath(1), "secret bytes");
  tessavin::testing::writeFile(vaultPath(0) + "/inside", "");
  {
    SCOPED_TRACE("blocked");
    error("vaultBlocked");
  }
}

TEST_F(HostTest, BadRequestsAreAnsweredAndTheHostGoesOn) {
  const std::string bodies[] = {
      "",
      "not json",
      "{\"type\":",
      "[\"hello\"]",
      "\"hello\"",
      "42",
      "{}",
      "{\"type\":5}",
      "{\"type\":null}",
      "{\"type\":\"HELLO\"}",
      "{\"type\":\"getvault\"}",
      std::string("{\"type\":\"\xff\"}"),
      // The JSON reader would stop at the NUL and take the hello before it.
      std::string("{\"type\":\"hello\"}\0junk", 21),
      // As deep as the size limit allows: neither parsing nor freeing may
      // run out of stack.
      std::string(maxMessageSize / 2, '[') + std::string(maxMessageSize / 2, ']'),
      std::string(maxMessageSize, '['),
      "{\"type\":\"hello\",\"x\":" + std::string(100, '[') + std::string(100, ']') + "}",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 40));
    Outcome o = run(encodeFrame(body) + frame({{"type", "hello"}}));
    EXPECT_EQ(o.status, 0);
    ASSERT_EQ(o.replies.size(), 2u);
    EXPECT_EQ(o.replies[0]["type"], "error");
    EXPECT_EQ(o.replies[0]["code"], "badRequest");
    EXPECT_TRUE(o.replies[0]["message"].is_string());
    EXPECT_EQ(o.replies[1]["type"], "hello");
  }
}

TEST_F(HostTest, OversizedOrCutOffInputGivesOneErrorAndEndsTheHost) {
  const std::string hello = frame({{"type", "hello"}});
  std::string tooLarge(4, '\0');
  std::uint32_t size = maxMessageSize + 1;
  std::memcpy(tooLarge.data(), &size, sizeof size);

  Outcome o = run(hello + tooLarge + std::string(64, '{') + hello);
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(o.replies.size(), 2u);
  EXPECT_EQ(o.replies[0]["type"], "hello");
  EXPECT_EQ(o.replies[1]["code"], "badRequest");
  EXPECT_EQ(o.consumed, hello.size() + 4) << "the oversized body must not be read";

  Outcome cut = run(hello + hello.substr(0, hello.size() - 1));
  EXPECT_EQ(cut.status, 1);
  ASSERT_EQ(cut.replies.size(), 2u);
  EXPECT_EQ(cut.replies[1]["code"], "badRequest");
}

TEST_F(HostTest, AFailedWriteEndsTheHost) {
  tessavin::testing::writeFile(vaultPath(1), patternBytes(3 * vaultChunkSize));
  StringSource in(frame({{"type", "getVault"}}) + frame({{"type", "hello"}}));
  StringSink out(1);
  EXPECT_EQ(host::run(setup(), {kChromeOrigin}, in, out), 1);
  EXPECT_EQ(parseFrames(out.data()).size(), 1u);
}

TEST(Caller, ArgumentsNameTheCaller) {
  using Kind = Connector::Kind;
  struct Case {
    std::vector<std::string> args;
    std::optional<Caller> caller;
  };
  const Case cases[] = {
      {{kChromeOrigin}, Caller{Kind::chromium, "fkbmohdlajcpgeinfkbmohdlajcpgein"}},
      {{kChromeOrigin, "--parent-window=0"},
       Caller{Kind::chromium, "fkbmohdlajcpgeinfkbmohdlajcpgein"}},
      {{"/home/u/.mozilla/native-messaging-hosts/x.json", "pellorn@tessavin.com"},
       Caller{Kind::firefox, "pellorn@tessavin.com"}},
      {{}, std::nullopt},
      {{"chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein"}, std::nullopt},
      {{"chrome-extension:///"}, std::nullopt},
      {{"chrome-extension://a/b/"}, std::nullopt},
      {{"/path/to/manifest.json"}, std::nullopt},
      {{"/path/to/manifest.json", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(callerFromArguments(c.args), c.caller);
  }
}

TEST_F(HostTest, OnlyCallersTheConnectorAllowsAreServed) {
  struct Case {
    std::vector<std::string> args;
    bool allowed;
  };
  const Case cases[] = {
      {{"chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/"}, true},
      {{"chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/"}, true},
      {{"chrome-extension://" + kExtraId + "/"}, true},
      {{"manifest.json", "pellorn@tessavin.com"}, true},
      {{"chrome-extension://bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/"}, false},
      {{"chrome-extension://FKBMOHDLAJCPGEINFKBMOHDLAJCPGEIN/"}, false},
      // The Firefox ID is no Chromium extension, nor the reverse.
      {{"chrome-extension://pellorn@tessavin.com/"}, false},
      {{"manifest.json", "fkbmohdlajcpgeinfkbmohdlajcpgein"}, false},
      {{"manifest.json", "PELLORN@tessavin.com"}, false},
      {{}, false},
  };
  const std::string request = frame({{"type", "hello"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Outcome o = run(request, c.args);
    ASSERT_EQ(o.replies.size(), 1u);
    if (c.allowed) {
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.replies[0]["type"], "hello");
    } else {
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.replies[0]["code"], "forbidden") << "a refused caller's request is not answered";
    }
  }

  // Without the bundle's list the extra ID is refused.
  const host::Setup plain = host::setupFor(home_.env(), platform::Bundle(home_ / "no-bundle"));
  StringSource in(request);
  StringSink out;
  EXPECT_EQ(host::run(plain, {"chrome-extension://" + kExtraId + "/"}, in, out), 1);
  EXPECT_EQ(parseFrames(out.data()).at(0)["code"], "forbidden");
}

TEST(BundleOfHost, IsTwoFoldersAboveTheHelpersFolder) {
  EXPECT_EQ(bundleOfHost("/Applications/T B H.app/Contents/Helpers/pellorn-native-host").root(),
            "/Applications/T B H.app");
}

}  // namespace
}  // namespace tessavin::host
