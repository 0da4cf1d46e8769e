// Browser policies where the system keeps them: the program reads the
// managed policy folders of /etc, which no test may change, so it runs in a
// mount namespace of its own with memory-backed folders over /etc/opt and
// /etc/chromium. Without root or unshare the test says why and skips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/connector.h"
#include "programs.h"
#include "testing/child_process.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using faults::helperProgram;
using testing::browser;
using testing::TempHome;

// Why the test cannot run here, or "".
std::string whyNoPrivateEtc() {
  if (platform::buildLayout != platform::Layout::linux)
    return "policies come from /etc only in the Linux layout";
  if (!testing::runningAsRoot()) return "only root may mount over /etc/opt and /etc/chromium";
  for (const char* tool : {"/usr/bin/unshare", "/usr/bin/mount"})
    if (!testing::exists(tool)) return std::string("needs ") + tool;
  for (const char* folder : {"/etc/opt", "/etc/chromium"})
    if (!testing::exists(folder))
      return std::string("needs the folder ") + folder + " to mount over; the test makes none";
  return "";
}

TEST(PolicyFoldersTest, StatusAndConnectNameThePoliciesInTheSystemFolders) {
  if (const std::string why = whyNoPrivateEtc(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> before[] = {testing::listFolder("/etc/opt"),
                                             testing::listFolder("/etc/chromium")};
  TempHome home;
  for (const char* id : {"chrome", "chromium", "firefox"}) home.install(browser(id));
  testing::TempDir policies;
  testing::writeFile(policies / "chrome/10-theme.json", R"({"BrowserThemeColor": "#000000"})");
  // Written in the forms the browser reads besides strict JSON: comments,
  // a trailing comma, a \x escape (the "*") and a line break in a string.
  testing::writeFile(policies / "chrome/20-hosts.json",
                     "// Managed by IT\n{\n  /* every host */\n"
                     "  \"NativeMessagingBlocklist\": [\"\\x2a\",],\n"
                     "  \"URLBlocklist\": [\"https://example.com/\", \"two\nlines\"],\n}\n");
  testing::writeFile(policies / "chromium/managed.json",
                     R"({"NativeMessagingUserLevelHosts": false})");

  // The policy folders exist only inside the namespace; a FIFO among the
  // files must not hold the program up.
  auto run = [&](const char* word) {
    platform::Environment env = home.env();
    env["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin";
    return testing::runChild(
        "/usr/bin/unshare",
        {"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
         "mount -t tmpfs none /etc/opt && mount -t tmpfs none /etc/chromium && "
         "mkdir -p /etc/opt/chrome/policies/managed /etc/chromium/policies/managed && "
         "cp \"$0\"/chrome/* /etc/opt/chrome/policies/managed/ && "
         "cp \"$0\"/chromium/* /etc/chromium/policies/managed/ && "
         "mkfifo /etc/chromium/policies/managed/waits.json && exec \"$1\" \"$2\"",
         policies.path(), helperProgram(), word},
        env, "", 20);
  };
  const std::string chromeLine =
      "policy: chrome ignores the helper's manifest: NativeMessagingBlocklist blocks every host "
      "in \"/etc/opt/chrome/policies/managed/20-hosts.json\"; ask the administrator to allow "
      "com.tessavin.pellorn in NativeMessagingAllowlist";
  const std::string chromiumLine =
      "policy: chromium ignores the helper's manifest: NativeMessagingUserLevelHosts is false in "
      "\"/etc/chromium/policies/managed/managed.json\"; ask the administrator to turn "
      "NativeMessagingUserLevelHosts on";
  const Connector c = home.connector();

  auto connect = run("--connect");
  EXPECT_EQ(connect.status, 0) << connect.err;
  EXPECT_EQ(connect.out, "Connected: Google Chrome, Chromium, Firefox\n  " +
                             c.manifestURL(c.browser("chrome")) + "\n  " +
                             c.manifestURL(c.browser("chromium")) + "\n  " +
                             c.manifestURL(c.browser("firefox")) + "\n" + chromeLine + "\n" +
                             chromiumLine + "\n")
      << connect.err;

  auto status = run("--status");
  EXPECT_EQ(status.status, 0) << status.err;
  const std::string lines = status.out.substr(status.out.find("\nchrome:") + 1);
  EXPECT_EQ(lines, "chrome: connected\n" + chromeLine +
                       "\nedge: notInstalled\nbrave: notInstalled\nchromium: connected\n" +
                       chromiumLine + "\nfirefox: connected\n")
      << status.err;

  EXPECT_EQ(testing::listFolder("/etc/opt"), before[0]) << "nothing outside the namespace changed";
  EXPECT_EQ(testing::listFolder("/etc/chromium"), before[1]);
}

}  // namespace
}  // namespace tessavin
