// The built native host fed what a broken or hostile caller could send, over
// real pipes: it ends cleanly, promptly and, where the channel still works,
// with an error message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "testing/child_process.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using nlohmann::json;
using testing::TempHome;

const std::string kHost = TESSAVIN_HOST_PROGRAM;
const std::string kCaller = "chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/";

std::string header(std::uint32_t size) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &size, 4);
  return bytes;
}
std::string frame(const std::string& body) {
  return header(static_cast<std::uint32_t>(body.size())) + body;
}

// The replies, or a single {"broken": ...} when the output is not whole frames.
std::vector<json> replies(const std::string& out) {
  std::vector<json> all;
  std::size_t at = 0;
  while (at < out.size()) {
    std::uint32_t size = 0;
    if (out.size() - at < 4) return {json{{"broken", "cut-off length"}}};
    std::memcpy(&size, out.data() + at, 4);
    if (out.size() - at - 4 < size) return {json{{"broken", "cut-off body"}}};
    all.push_back(json::parse(out.substr(at + 4, size), nullptr, false));
    at += 4 + size;
  }
  return all;
}

TEST(HostInputTest, BadInputEndsCleanlyWithAnErrorMessage) {
  if (kHost.empty()) GTEST_SKIP() << "the host is not part of this build";
  struct Row {
    const char* name;
    std::string input;
    int status;
    std::vector<std::string> types;  // the "type" of each reply, in order
    std::string lastMessage;         // the last reply's "message", if it matters
  };
  const Row rows[] = {
      {"half a length",
       std::string("\x05\x00", 2),
       1,
       {"error"},
       "The input ended inside a message."},
      // More than a pipe holds follows the length: the host must not read it.
      {"length above the limit",
       header((1u << 20) + 1) + std::string(300000, 'x'),
       1,
       {"error"},
       "The request declares 1048577 bytes; at most 1048576 are accepted."},
      {"invalid JSON, then hello",
       frame("{\"type\":hello}") + frame(R"({"type":"hello"})"),
       0,
       {"error", "hello"},
       ""},
      {"lone surrogate",
       frame(R"({"type":"\ud800"})"),
       0,
       {"error"},
       "The request is not valid JSON."},
      {"invalid UTF-8",
       frame("{\"type\":\"\xFF\"}"),
       0,
       {"error"},
       "The request is not valid JSON."},
  };
  TempHome home;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = testing::runChild(kHost, {kHost, kCaller}, {{"HOME", home.path()}}, row.input, 20);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, "");
    auto got = replies(r.out);
    std::vector<std::string> types;
    for (const json& reply : got) types.push_back(reply.value("type", reply.dump()));
    EXPECT_EQ(types, row.types);
    if (!row.lastMessage.empty() && !got.empty()) {
      EXPECT_EQ(got.back().value("code", ""), "badRequest");
      EXPECT_EQ(got.back().value("message", ""), row.lastMessage);
    }
  }
}

TEST(HostInputTest, ACallerThatStopsReadingEndsTheHost) {
  if (kHost.empty()) GTEST_SKIP() << "the host is not part of this build";
  TempHome home;
  // Far more than a pipe holds, so the host is mid-write when the caller goes.
  testing::writeFile(home.connector().vaultCandidates()[1], std::string(8 << 20, 'v'));
  testing::ChildOptions options;
  options.program = kHost;
  options.args = {kHost, kCaller};
  options.env = {{"HOME", home.path()}};
  options.err = testing::Stream::null();
  testing::Child host(options);
  ASSERT_TRUE(host.started()) << host.error();
  const std::string request = frame(R"({"type":"getVault"})");
  ASSERT_EQ(::write(host.inFd(), request.data(), request.size()),
            static_cast<ssize_t>(request.size()));
  // Read a little, as a browser would before going away, then close.
  char some[16];
  EXPECT_GT(::read(host.outFd(), some, sizeof some), 0);
  host.closeOut();

  const auto status = host.wait(std::chrono::seconds(20));
  host.closeIn();
  ASSERT_TRUE(status.has_value()) << "the host kept going after its caller closed the channel";
  ASSERT_LT(*status, 128) << "ended by signal " << *status - 128;
  EXPECT_EQ(*status, 1);
}

}  // namespace
}  // namespace tessavin
