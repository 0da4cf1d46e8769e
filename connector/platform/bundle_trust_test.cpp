#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "connector/platform/bundle.h"
#include "connector/platform/files.h"
#include "testing/faulty_file_system.h"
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
    PathTrust::Verdict verdict;  // trusted: the host is offered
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
       true, PathTrust::Verdict::trusted, ""},
      // A real missing host: the sentence for it names where it should be.
      {"its host missing",
       [](const std::string& root, const std::string& program) {
         fs::remove(root + "/Contents/Helpers/pellorn-native-host");
         return Bundle::containing(program);
       },
       true, PathTrust::Verdict::trusted, ""},
      {"its Helpers folder missing",
       [](const std::string& root, const std::string& program) {
         fs::remove_all(root + "/Contents/Helpers");
         return Bundle::containing(program);
       },
       true, PathTrust::Verdict::trusted, ""},
      {"its Helpers folder writable by all",
       [&](const std::string& root, const std::string& program) {
         chmodded(root + "/Contents/Helpers", 0777);
         return Bundle::containing(program);
       },
       false, PathTrust::Verdict::changeable, "Contents/Helpers"},
      {"its Helpers folder shared and sticky",
       [&](const std::string& root, const std::string& program) {
         chmodded(root + "/Contents/Helpers", 01777);
         return Bundle::containing(program);
       },
       true, PathTrust::Verdict::trusted, "Contents/Helpers", true},
      {"its host a link into a folder everyone may write",
       [&](const std::string& root, const std::string& program) {
         const std::string host = root + "/Contents/Helpers/pellorn-native-host";
         fs::create_directories(root + "/open");
         fs::rename(host, root + "/open/host");
         fs::create_symlink(root + "/open/host", host);
         chmodded(root + "/open", 0777);
         return Bundle::containing(program);
       },
       false, PathTrust::Verdict::changeable, "open"},
      {"its program's folder writable by all",
       [&](const std::string& root, const std::string& program) {
         chmodded(root + "/Contents/MacOS", 0777);
         return Bundle::containing(program);
       },
       false, PathTrust::Verdict::changeable, "Contents/MacOS"},
      {"the same named by the caller, who vouches for it",
       [&](const std::string& root, const std::string&) {
         chmodded(root + "/Contents/MacOS", 0777);
         return Bundle(root);
       },
       true, PathTrust::Verdict::trusted, "-"},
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
    EXPECT_EQ(host.refusal, row.verdict == PathTrust::Verdict::trusted
                                ? Bundle::Refusal::none
                                : Bundle::Refusal::untrusted);
    if (!row.offered) {
      EXPECT_EQ(host.trust.verdict, row.verdict);
    }
    const std::string named = std::string(row.names) == "-" ? ""
                              : *row.names
                                  ? root + "/" + row.names
                                  : examinePath(*posixFileSystem(), dir.path()).sharedFolder;
    EXPECT_EQ(row.offered ? host.sharedFolder : host.trust.culprit, named);
  }
}

// A bundle is examined through the file system it was made with, both the
// program's way when it is made and each file's below "Contents" when one is
// asked for; that file system can show it owners, groups and lists that
// real modes cannot without root.
TEST(BundleTrustTest, ABundleIsExaminedThroughItsFileSystem) {
  using Call = tessavin::testing::FaultyFileSystem::Call;
  using Fake = tessavin::testing::FaultyFileSystem;
  const uid_t me = ::geteuid(), other = me + 1;
  const gid_t group = ::getegid() + 1;
  auto folder = [](uid_t owner, gid_t in, mode_t m) {
    return EntryInfo{EntryInfo::Kind::directory, owner, in, m};
  };
  auto fromProgram = [](const std::string&, const std::string& program,
                        const std::shared_ptr<Fake>& files) {
    return Bundle::containing(program, files);
  };
  struct Row {
    const char* name;
    std::function<void(Fake&, const std::string& root)> answer;
    // Makes the bundle over the file system, from its root and program.
    std::function<Bundle(const std::string&, const std::string&, const std::shared_ptr<Fake>&)>
        make;
    bool offered;
    PathTrust::Verdict verdict;  // trusted: the host is offered
    // Inside the test's folder, which holds the bundle b.app: the culprit,
    // or for an offered host the shared folder on its way ("" for none).
    const char* names;
  };
  const Row rows[] = {
      {"its program's folder owned by another user",
       [&](Fake& f, const std::string& root) {
         f.answerEntry(root + "/Contents/MacOS", folder(other, group, 0755));
       },
       fromProgram, false, PathTrust::Verdict::changeable, "b.app/Contents/MacOS"},
      {"its Helpers folder writable by a group whose members the system does not list",
       [&](Fake& f, const std::string& root) {
         f.answerEntry(root + "/Contents/Helpers", folder(me, group, 0775));
         f.answerMembers(group, GroupMembers::unlisted);
       },
       fromProgram, false, PathTrust::Verdict::groupUnlisted, "b.app/Contents/Helpers"},
      {"an access list lets another user write its host",
       [&](Fake& f, const std::string& root) {
         f.answerWriters(root + "/Contents/Helpers/pellorn-native-host",
                         Writers{true, false, {other}, {}});
       },
       fromProgram, false, PathTrust::Verdict::changeableByList,
       "b.app/Contents/Helpers/pellorn-native-host"},
      {"its host cannot be looked at",
       [&](Fake& f, const std::string& root) {
         f.fail(Call::entryInfo, root + "/Contents/Helpers/pellorn-native-host", EACCES, 1, 0);
       },
       fromProgram, false, PathTrust::Verdict::unexaminable,
       "b.app/Contents/Helpers/pellorn-native-host"},
      {"its Helpers folder root's, sticky and shared",
       [&](Fake& f, const std::string& root) {
         f.answerEntry(root + "/Contents/Helpers", folder(0, 0, 01777));
       },
       fromProgram, true, PathTrust::Verdict::trusted, "b.app/Contents/Helpers"},
      {"seen from its host, the bundle owned by another user",
       [&](Fake& f, const std::string& root) { f.answerEntry(root, folder(other, group, 0755)); },
       [](const std::string& root, const std::string&, const std::shared_ptr<Fake>& files) {
         return Bundle::holding(root + "/Contents/Helpers/pellorn-native-host",
                                Bundle::kHelpersFolder, files);
       },
       false, PathTrust::Verdict::changeable, "b.app"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string root = dir / "b.app";
    const std::string program = tessavin::testing::makeProgramBundle(root);
    const auto files = std::make_shared<Fake>();
    files->answerFoldersAbove(dir.path());
    row.answer(*files, root);
    const Bundle::File host = row.make(root, program, files).file(Bundle::kHostRelativePath);
    EXPECT_EQ(host.location, root + "/Contents/Helpers/pellorn-native-host");
    EXPECT_EQ(host.path, row.offered ? host.location : "");
    EXPECT_EQ(host.refusal, row.verdict == PathTrust::Verdict::trusted
                                ? Bundle::Refusal::none
                                : Bundle::Refusal::untrusted);
    if (!row.offered) {
      EXPECT_EQ(host.trust.verdict, row.verdict);
    }
    EXPECT_EQ(row.offered ? host.sharedFolder : host.trust.culprit,
              *row.names ? dir / row.names : "");
  }
}

}  // namespace
}  // namespace tessavin::platform
