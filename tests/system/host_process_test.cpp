// The built pellorn-native-host as a browser runs it: a child process with
// pipes on its standard input and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "connector/build_config.h"
#include "host/test_support.h"
#include "testing/child_process.h"
#include "testing/temp_home.h"

namespace tessavin::host {
namespace {

using nlohmann::json;
using namespace tessavin::host::testing;
namespace fs = std::filesystem;

struct Finished {
  int status = -1;  // exit status, or -1 if the host did not exit normally
  std::string out;
  std::string err;
};

// How the host's pipes are handed to it.
struct Pipes {
  bool nonBlocking = false;                 // O_NONBLOCK on the host's ends
  std::chrono::milliseconds inputDelay{0};  // before the input is written
  rlim_t addressSpace = RLIM_INFINITY;      // the host's RLIMIT_AS
};

// Whether a child handed pipes as the host is gets non-blocking ends: cat
// reports the flags of its own input and output.
bool childGetsNonBlockingPipes() {
  tessavin::testing::ChildOptions options;
  options.program = "/bin/cat";
  options.args = {"cat", "/proc/self/fdinfo/0", "/proc/self/fdinfo/1"};
  options.nonBlockingPipes = true;
  tessavin::testing::Child cat(options);
  if (!cat.started() || !cat.communicate("", std::chrono::seconds(30))) return false;
  int nonBlocking = 0;
  for (std::size_t at = cat.out().find("flags:"); at != std::string::npos;
       at = cat.out().find("flags:", at + 1)) {
    if (std::strtol(cat.out().c_str() + at + 6, nullptr, 8) & O_NONBLOCK) ++nonBlocking;
  }
  return nonBlocking == 2;
}

// Runs `executable` with `args`, feeds it `input`, closes its input and
// collects everything it writes until it exits. Gives up (and kills it) after
// a generous bound so that a hanging host fails the test instead of hanging it.
Finished runHost(const std::string& executable, const std::vector<std::string>& args,
                 const std::string& home, const std::string& input, const Pipes& pipes = {}) {
  Finished result;
  tessavin::testing::ChildOptions options;
  options.program = executable;
  options.args = {executable};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = {{"HOME", home}, {"PATH", "/usr/bin:/bin"}};
  options.nonBlockingPipes = pipes.nonBlocking;
  tessavin::testing::Child host(options);
  if (!host.started()) {
    ADD_FAILURE() << host.error();
    return result;
  }
  if (pipes.addressSpace != RLIM_INFINITY) {
    // Set before any input is written, so before the host allocates for it.
    const rlimit limit{pipes.addressSpace, pipes.addressSpace};
    EXPECT_EQ(::prlimit(host.pid(), RLIMIT_AS, &limit, nullptr), 0);
  }
  std::this_thread::sleep_for(pipes.inputDelay);
  if (!host.communicate(input, std::chrono::seconds(60))) {
    ADD_FAILURE() << "the host did not finish in time";
    return result;
  }
  const auto status = host.wait(std::chrono::seconds(60));
  if (status && *status < 128) result.status = *status;
  result.out = host.out();
  result.err = host.err();
  return result;
}

class HostProcessTest : public ::testing::Test {
 protected:
  // A copy of the built host inside a bundle of its own whose property list
  // allows one extra Chromium extension.
  std::string copiedHost() {
    std::string root = dir_ / "Copy Of Helper.app";
    tessavin::testing::makeBundle(
        root, tessavin::testing::plistWith("TSExtraChromiumExtensionIDs",
                                           "<array><string>" + kExtraId + "</string></array>"));
    std::string host = root + "/Contents/Helpers/pellorn-native-host";
    fs::create_directories(fs::path(host).parent_path());
    fs::copy_file(TESSAVIN_HOST_EXECUTABLE, host);
    fs::permissions(host, fs::perms::owner_all);
    return host;
  }

  const std::string kExtraId = "abcdefghijklmnopabcdefghijklmnop";
  tessavin::testing::TempHome home_;
  tessavin::testing::TempDir dir_;
};

TEST_F(HostProcessTest, AnswersHelloAndGetVaultOverPipesAndExitsAtEndOfInput) {
  const std::string vault = patternBytes(2 * (512u << 10) + 1000);
  tessavin::testing::writeFile(home_.connector().vaultCandidates()[1], vault);

  Finished f =
      runHost(TESSAVIN_HOST_EXECUTABLE, {"chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/"},
              home_.path(), frame({{"type", "hello"}}) + frame({{"type", "getVault"}}));
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err, "") << "the host writes nothing to standard error";
  std::vector<json> replies = parseFrames(f.out);
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[0], (json{{"type", "hello"}, {"version", TESSAVIN_VERSION}}));
  EXPECT_EQ(joinChunks(replies), vault);
  EXPECT_EQ(replies[4],
            (json{{"type", "vaultEnd"},
                  {"size", vault.size()},
                  {"sha256", "a872fa49054b5ed57c6f522aaee33ecd27f98290dcb4ac2723af3b3e39c498a0"}}));
}

TEST_F(HostProcessTest, NonBlockingPipesAreWaitedOnNotTakenForTheirEnd) {
  // The input comes late (a read would see EAGAIN) and the replies are many
  // times what the output pipe holds (a write would see EAGAIN).
  const std::string vault = patternBytes(4 * (512u << 10));
  tessavin::testing::writeFile(home_.connector().vaultCandidates()[1], vault);
  // The host clears the flag as it starts, too soon to look at its own
  // descriptors: another program handed pipes the same way shows them.
  ASSERT_TRUE(childGetsNonBlockingPipes());
  Pipes pipes;
  pipes.nonBlocking = true;
  pipes.inputDelay = std::chrono::milliseconds(200);
  Finished f =
      runHost(TESSAVIN_HOST_EXECUTABLE, {"chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/"},
              home_.path(), frame({{"type", "hello"}}) + frame({{"type", "getVault"}}), pipes);
  EXPECT_EQ(f.status, 0);
  std::vector<json> replies = parseFrames(f.out);
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(replies[0]["type"], "hello");
  EXPECT_EQ(joinChunks(replies), vault);
  EXPECT_EQ(replies[5]["type"], "vaultEnd");
}

TEST_F(HostProcessTest, ADeepRequestUnderALowMemoryLimitIsABadRequestAndTheHostGoesOn) {
  if (TESSAVIN_HOST_SANITIZED)
    GTEST_SKIP() << "a sanitizer reserves far more address space than the limit";
  Pipes pipes;
  pipes.addressSpace = 60u << 20;
  Finished f =
      runHost(TESSAVIN_HOST_EXECUTABLE, {"chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/"},
              home_.path(),
              encodeFrame(std::string(maxMessageSize, '[')) + frame({{"type", "hello"}}), pipes);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err, "");
  std::vector<json> replies = parseFrames(f.out);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["code"], "badRequest");
  EXPECT_EQ(replies[1]["type"], "hello");
}

TEST_F(HostProcessTest, AllowedCallersComeFromTheBundleTheHostLiesIn) {
  struct Case {
    const char* name;
    bool copied;
    std::vector<std::string> args;
    bool allowed;
  };
  const std::string extraOrigin = "chrome-extension://" + kExtraId + "/";
  const std::string firefoxManifest =
      home_ / ".mozilla/native-messaging-hosts/com.tessavin.pellorn.json";
  const Case cases[] = {
      {"extra ID, bundle that lists it", true, {extraOrigin}, true},
      {"extra ID, build's own bundle", false, {extraOrigin}, false},
      {"Firefox add-on", false, {firefoxManifest, "pellorn@tessavin.com"}, true},
      {"other Firefox add-on", true, {firefoxManifest, "intruder@example.invalid"}, false},
      {"no caller", false, {}, false},
  };
  const std::string copy = copiedHost();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Finished f = runHost(c.copied ? copy : TESSAVIN_HOST_EXECUTABLE, c.args, home_.path(),
                         frame({{"type", "hello"}}));
    std::vector<json> replies = parseFrames(f.out);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(f.status, c.allowed ? 0 : 1);
    EXPECT_EQ(replies[0]["type"], c.allowed ? "hello" : "error");
    if (!c.allowed) {
      EXPECT_EQ(replies[0]["code"], "forbidden");
    }
  }
}

}  // namespace
}  // namespace tessavin::host
