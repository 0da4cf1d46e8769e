// Many copies of the program at once on one home, while a reader (standing in
// for a browser) keeps reading the manifests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "connector/connector.h"
#include "connector/manifest.h"
#include "connector/platform/files.h"
#include "programs.h"
#include "testing/child_process.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using testing::TempHome;

struct Started {
  std::string command;
  std::string output;  // file that receives its standard output and error
  testing::Child child;
};

Started start(const std::string& command, const platform::Environment& env,
              const std::string& output) {
  testing::ChildOptions options;
  options.program = faults::helperProgram();
  options.args = {options.program, command};
  options.env = env;
  options.in = testing::Stream::null();
  options.out = testing::Stream::file(output);
  options.err = testing::Stream::appendTo(output);
  return {command, output, testing::Child(options)};
}

// The exit status, or -1 when the process had to be killed at the deadline.
int finish(Started& s, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (auto status = s.child.wait(std::max(left, std::chrono::milliseconds(0)))) return *status;
  s.child.kill();
  return -1;
}

TEST(ConcurrencyTest, ConnectsAndDisconnectsTogetherLeaveWholeManifestsOrNone) {
  TempHome home;
  for (const auto& b : home.browsers()) home.install(b);
  Connector c = home.connector();

  // A manifest a browser reads at any moment is absent or whole.
  std::atomic<bool> running{true};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (running) {
      for (const auto& b : c.browsers()) {
        auto bytes = platform::readRegularFile(c.manifestURL(b));
        if (!bytes) continue;
        ++reads;
        if (*bytes != manifestData(c, b)) ++torn;
      }
    }
  });

  for (int round = 0; round < 4; ++round) {
    std::vector<Started> started;
    for (int i = 0; i < 24; ++i) {
      const std::string command = i % 2 == 0 ? "--connect" : "--disconnect";
      started.push_back(start(command, home.env(), home / ("out-" + std::to_string(i))));
      ASSERT_TRUE(started.back().child.started()) << started.back().child.error();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (Started& s : started) {
      EXPECT_EQ(finish(s, deadline), 0) << s.command << ": " << testing::readFile(s.output);
      const std::string out = testing::readFile(s.output);
      EXPECT_EQ(out.substr(0, out.find(s.command == "--connect" ? ':' : '\n')),
                s.command == "--connect" ? "Connected" : "Disconnected.")
          << out;
    }
    for (const auto& b : c.browsers()) {
      const std::string folder = platform::parentPath(c.manifestURL(b));
      auto names = testing::listFolder(folder);
      EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"com.tessavin.pellorn.json"})
          << b.id << " holds " << ::testing::PrintToString(names);
      if (!names.empty()) {
        EXPECT_EQ(testing::readFile(c.manifestURL(b)), manifestData(c, b)) << b.id;
      }
    }
  }
  running = false;
  reader.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

}  // namespace
}  // namespace tessavin
