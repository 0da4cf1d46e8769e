#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "connector/platform/bundle.h"
#include "connector/platform/files.h"
#include "testing/temp_home.h"

namespace tessavin::platform {
namespace {

namespace fs = std::filesystem;
using tessavin::testing::TempDir;

// Which bundle files a program in a bundle others may or may not change is
// offered, where they would lie, and what the refusal names.
TEST(BundleTrustTest, TheHostOfABundleAndWhyItIsRefused) {
  struct Row {
    const char* name;
    // Changes the bundle at the root; gives the bundle to ask.
    std::function<Bundle(const std::string& root, const std::string& program)> change;
    bool offered;
    Bundle::Refusal refusal;
    // Inside the root: the culprit, or for an offered host the shared folder
    // on its way ("" for the one above the test's folder, if any).
    const char* names;
    bool needsRoot = false;  // only root can own a shared sticky folder
  };
  auto chmodded = [](const std::string& path, mode_t m) {
    EXPECT_EQ(::chmod(path.c_str(), m), 0) << path;
  };
  const Row rows[] = {
      {"a private bundle",
       [](const std::string&, const std::string& program) { return Bundle::containing(program); },
       true, Bundle::Refusal::none, ""},
      // A real missing host: the sentence for it names where it should be.
      {"its host missing",
       [](const std::string& root, const std::string& program) {
         fs::remove(root + "/Contents/Helpers/pellorn-native-host");
         return Bundle::containing(program);
       },
       true, Bundle::Refusal::none, ""},
      {"its Helpers folder missing",
       [](const std::string& root, const std::string& program) {
         fs::remove_all(root + "/Contents/Helpers");
         return Bundle::containing(program);
       },
       true, Bundle::Refusal::none, ""},
      {"its Helpers folder writable by all",
       [&](const std::string& root, const std::string& program) {
         chmodded(root + "/Contents/Helpers", 0777);
         return Bundle::containing(program);
       },
       false, Bundle::Refusal::changeable, "Contents/Helpers"},
      {"its Helpers folder shared and sticky",
       [&](const std::string& root, const std::string& program) {
         chmodded(root + "/Contents/Helpers", 01777);
         return Bundle::containing(program);
       },
       true, Bundle::Refusal::none, "Contents/Helpers", true},
      {"its host a link into a folder everyone may write",
       [&](const std::string& root, const std::string& program) {
         const std::string host = root + "/Contents/Helpers/pellorn-native-host";
         fs::create_directories(root + "/open");
         fs::rename(host, root + "/open/host");
         fs::create_symlink(root + "/open/host", host);
         chmodded(root + "/open", 0777);
         return Bundle::containing(program);
       },
       false, Bundle::Refusal::changeable, "open"},
      {"its program's folder writable by all",
       [&](const std::string& root, const std::string& program) {
         chmodded(root + "/Contents/MacOS", 0777);
         return Bundle::containing(program);
       },
       false, Bundle::Refusal::changeable, "Contents/MacOS"},
      {"the same named by the caller, who vouches for it",
       [&](const std::string& root, const std::string&) {
         chmodded(root + "/Contents/MacOS", 0777);
         return Bundle(root);
       },
       true, Bundle::Refusal::none, "-"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needsRoot && !tessavin::testing::runningAsRoot()) {
      std::printf("skipped \"%s\": only root can own a shared sticky folder\n", row.name);
      continue;
    }
    TempDir dir;
    const std::string root = dir / "b.app";
    const Bundle bundle = row.change(root, tessavin::testing::makeProgramBundle(root));
    const Bundle::File host = bundle.file(Bundle::kHostRelativePath);
    EXPECT_EQ(host.location, root + "/Contents/Helpers/pellorn-native-host");
    EXPECT_EQ(host.path, row.offered ? host.location : "");
    EXPECT_EQ(host.refusal, row.refusal);
    const std::string named = std::string(row.names) == "-" ? ""
                              : *row.names
                                  ? root + "/" + row.names
                                  : examinePath(*posixFileSystem(), dir.path()).sharedFolder;
    EXPECT_EQ(row.offered ? host.sharedFolder : host.culprit, named);
  }
}

}  // namespace
}  // namespace tessavin::platform
