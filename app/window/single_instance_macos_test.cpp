// Only on macOS: the instance socket under the user's real temporary folder
// (no XDG_RUNTIME_DIR there), whose path alone is about half of what a
// socket address holds.
#include <sys/un.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/window/single_instance.h"
#include "window_testing.h"

namespace tessavin::app {
namespace {

TEST(SingleInstanceMacosTest, ALaterStartFindsTheFirstUnderTheRealTemporaryFolder) {
  const char* temporary = std::getenv("TMPDIR");
  ASSERT_NE(temporary, nullptr);
  // A display of the test's own, so that a helper running on this Mac is
  // not the one answering.
  const std::string path = instanceSocketPath(
      {{"TMPDIR", temporary}, {"WAYLAND_DISPLAY", "test-" + std::to_string(::getpid())}});
  ASSERT_FALSE(path.empty());
  EXPECT_LT(path.substr(path.rfind('/') + 1).size(), sizeof(sockaddr_un{}.sun_path))
      << "the name it is bound by fits an address: " << path;

  InstanceClaim first = claimInstance(path);
  ASSERT_EQ(first.outcome, InstanceClaim::Outcome::first);
  const InstanceServer server(std::move(first), [] { return true; });
  std::atomic<bool> done = false;
  InstanceClaim::Outcome later = InstanceClaim::Outcome::alone;
  std::thread start([&] {
    later = claimInstance(path).outcome;
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
  start.join();
  EXPECT_EQ(later, InstanceClaim::Outcome::handedOver);
  for (const char* beside : {".lock", ".owner"}) ::unlink((path + beside).c_str());
}

}  // namespace
}  // namespace tessavin::app
