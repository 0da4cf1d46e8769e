// Many copies of the program at once on one home, while a reader (standing in
// for a browser) keeps reading the manifests.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "connector/connector.h"
#include "programs.h"
#include "connector/platform/files.h"
#include "testing/temp_home.h"


namespace tessavin {
namespace {

using testing::TempHome;

struct Started {
  pid_t pid = -1;
  std::string command;
  std::string output;  // file that receives its standard output
};

Started start(const std::string& command, const std::vector<std::string>& envStrings,
              const std::string& output) {
  Started s{-1, command, output};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_APPEND, 0644);
  std::string program = faults::helperProgram();
  std::string word = command;
  char* argv[] = {program.data(), word.data(), nullptr};
  std::vector<char*> envp;
  for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  if (::posix_spawn(&s.pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return s;
}

// The exit status, or -1 when the process had to be killed at the deadline.
int finish(const Started& s, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(s.pid, &status, WNOHANG);
    if (done == s.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -2;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(s.pid, SIGKILL);
      ::waitpid(s.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(ConcurrencyTest, ConnectsAndDisconnectsTogetherLeaveWholeManifestsOrNone) {
  TempHome home;
  for (const auto& b : Connector::browsers) home.install(b);
  Connector c = home.connector();
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : home.env()) envStrings.push_back(k + "=" + v);

  // A manifest a browser reads at any moment is absent or whole.
  std::atomic<bool> running{true};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (running) {
      for (const auto& b : Connector::browsers) {
        auto bytes = platform::readRegularFile(c.manifestURL(b));
        if (!bytes) continue;
        ++reads;
        if (*bytes != c.manifestData(b)) ++torn;
      }
    }
  });

  for (int round = 0; round < 4; ++round) {
    std::vector<Started> started;
    for (int i = 0; i < 24; ++i) {
      const std::string command = i % 2 == 0 ? "--connect" : "--disconnect";
      started.push_back(start(command, envStrings, home / ("out-" + std::to_string(i))));
      ASSERT_GT(started.back().pid, 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const Started& s : started) {
      EXPECT_EQ(finish(s, deadline), 0) << s.command << ": " << testing::readFile(s.output);
      const std::string out = testing::readFile(s.output);
      EXPECT_EQ(out.substr(0, out.find(s.command == "--connect" ? ':' : '\n')),
                s.command == "--connect" ? "Connected" : "Disconnected.") << out;
    }
    for (const auto& b : Connector::browsers) {
      const std::string folder = platform::parentPath(c.manifestURL(b));
      auto names = testing::listFolder(folder);
      EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"com.tessavin.pellorn.json"})
          << b.id << " holds " << ::testing::PrintToString(names);
      if (!names.empty()) {
        EXPECT_EQ(testing::readFile(c.manifestURL(b)), c.manifestData(b)) << b.id;
      }
    }
  }
  running = false;
  reader.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

}  // namespace
}  // namespace tessavin
