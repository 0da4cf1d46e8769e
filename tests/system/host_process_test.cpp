// The built pellorn-native-host as a browser runs it: a child process with
// pipes on its standard input and output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "connector/build_config.h"
#include "testing/temp_home.h"
#include "host/test_support.h"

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
  bool nonBlocking = false;           // O_NONBLOCK on the host's ends
  std::chrono::milliseconds inputDelay{0};  // before the input is written
  rlim_t addressSpace = RLIM_INFINITY;  // the host's RLIMIT_AS
};

// Runs `executable` with `args`, feeds it `input`, closes its input and
// collects everything it writes until it exits. Gives up (and kills it) after
// a generous bound so that a hanging host fails the test instead of hanging it.
Finished runHost(const std::string& executable, const std::vector<std::string>& args,
                 const std::string& home, const std::string& input, const Pipes& pipes = {}) {
  Finished result;
  int in[2], out[2], err[2];
  for (int* p : {in, out, err}) {
    if (::pipe(p) != 0) {
      ADD_FAILURE() << "pipe failed";
      return result;
    }
    // Only the ends dup'ed onto 0, 1 and 2 reach the child.
    ::fcntl(p[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(p[1], F_SETFD, FD_CLOEXEC);
  }
  if (pipes.nonBlocking) {
    // The flag belongs to the open pipe, so the host's descriptors share it.
    for (int fd : {in[0], out[1]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> argvText{executable};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string homeVar = "HOME=" + home;
  std::string pathVar = "PATH=/usr/bin:/bin";
  char* envp[] = {homeVar.data(), pathVar.data(), nullptr};

  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "could not start " << executable;
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return result;
  }

  if (pipes.addressSpace != RLIM_INFINITY) {
    // Set before any input is written, so before the host allocates for it.
    const rlimit limit{pipes.addressSpace, pipes.addressSpace};
    EXPECT_EQ(::prlimit(pid, RLIMIT_AS, &limit, nullptr), 0);
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::this_thread::sleep_for(pipes.inputDelay);
  // The host reads all of it before its replies could fill the output pipe.
  EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(in[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (open > 0) {
    ADD_FAILURE() << "the host did not finish in time";
    ::kill(pid, SIGKILL);
    for (auto& f : fds)
      if (f.fd >= 0) ::close(f.fd);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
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

  Finished f = runHost(TESSAVIN_HOST_EXECUTABLE,
                       {"chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/"}, home_.path(),
                       frame({{"type", "hello"}}) + frame({{"type", "getVault"}}));
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err, "") << "the host writes nothing to standard error";
  std::vector<json> replies = parseFrames(f.out);
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[0], (json{{"type", "hello"}, {"version", TESSAVIN_VERSION}}));
  EXPECT_EQ(joinChunks(replies), vault);
  EXPECT_EQ(replies[4], (json{{"type", "vaultEnd"},
                              {"size", vault.size()},
                              {"sha256", "a872fa49054b5ed57c6f522aaee33ecd27f98290dcb4ac2723af3b3e39c498a0"}}));
}

TEST_F(HostProcessTest, NonBlockingPipesAreWaitedOnNotTakenForTheirEnd) {
  // The input comes late (a read would see EAGAIN) and the replies are many
  // times what the output pipe holds (a write would see EAGAIN).
  const std::string vault = patternBytes(4 * (512u << 10));
  tessavin::testing::writeFile(home_.connector().vaultCandidates()[1], vault);
  Pipes pipes;
  pipes.nonBlocking = true;
  pipes.inputDelay = std::chrono::milliseconds(200);
  Finished f = runHost(TESSAVIN_HOST_EXECUTABLE,
                       {"chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/"}, home_.path(),
                       frame({{"type", "hello"}}) + frame({{"type", "getVault"}}), pipes);
  EXPECT_EQ(f.status, 0);
  std::vector<json> replies = parseFrames(f.out);
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(replies[0]["type"], "hello");
  EXPECT_EQ(joinChunks(replies), vault);
  EXPECT_EQ(replies[5]["type"], "vaultEnd");
}

TEST_F(HostProcessTest, ADeepRequestUnderALowMemoryLimitIsABadRequestAndTheHostGoesOn) {
  if (TESSAVIN_HOST_SANITIZED)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
  Pipes pipes;
  pipes.addressSpace = 60u << 20;
  Finished f = runHost(TESSAVIN_HOST_EXECUTABLE,
                       {"chrome-extension://pgcoakimebhjdnlfpgcoakimebhjdnlf/"}, home_.path(),
                       encodeFrame(std::string(maxMessageSize, '[')) + frame({{"type", "hello"}}),
                       pipes);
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
  const std::string firefoxManifest = home_ / ".mozilla/native-messaging-hosts/com.tessavin.pellorn.json";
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
