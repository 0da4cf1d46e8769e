#include "connector/platform/remembering_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "connector/folders_file.h"
#include "connector/platform/files.h"
#include "testing/temp_home.h"

namespace tessavin::platform {
namespace {

using tessavin::testing::TempDir;

// The real file system, counting the lookups that reach it.
class CountingFileSystem final : public FileSystem {
 public:
  mutable std::map<std::string, int> entryInfos, realPaths, others;

  bool isDirectory(const std::string& path) const override {
    ++others[path];
    return real_->isDirectory(path);
  }
  bool isExecutable(const std::string& path) const override { return real_->isExecutable(path); }
  std::optional<uid_t> ownerOf(const std::string& path) const override {
    ++others[path];
    return real_->ownerOf(path);
  }
  Result<FileContent> readRegularFile(const std::string& path, std::size_t limit) const override {
    return real_->readRegularFile(path, limit);
  }
  Result<UniqueFd> openRegularFile(const std::string& path) const override {
    return real_->openRegularFile(path);
  }
  Result<> probeRead(const std::string& path, std::size_t limit) const override {
    return real_->probeRead(path, limit);
  }
  Result<std::vector<std::string>> listFolder(const std::string& path) const override {
    return real_->listFolder(path);
  }
  Result<Inode> createDirectories(const std::string& path) const override {
    return real_->createDirectories(path);
  }
  Result<> replaceFile(const std::string& path, std::string_view data, const Inode* folder,
                       const FileIdentity* previous) const override {
    return real_->replaceFile(path, data, folder, previous);
  }
  Result<> removeFile(const std::string& path, const FileIdentity& previous) const override {
    return real_->removeFile(path, previous);
  }
  Result<EntryInfo> entryInfo(const std::string& path) const override {
    ++entryInfos[path];
    return real_->entryInfo(path);
  }
  Result<std::string> realPath(const std::string& path) const override {
    ++realPaths[path];
    return real_->realPath(path);
  }
  Writers writersOf(const std::string& path, const EntryInfo& entry) const override {
    return real_->writersOf(path, entry);
  }
  GroupMembers membersOf(gid_t group, uid_t owner) const override {
    return real_->membersOf(group, owner);
  }

 private:
  std::shared_ptr<const FileSystem> real_ = posixFileSystem();
};

// Every lookup answers what the system answers, whatever lies at the path:
// asked first or after its folders were, and asked twice.
TEST(RememberingFileSystemTest, AnswersAsTheSystemDoes) {
  TempDir dir;
  const std::string d = dir.path();
  ASSERT_EQ(::mkdir((d + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d + "/folder/inner").c_str(), 0700), 0);
  tessavin::testing::writeFile(d + "/folder/file", "x");
  ASSERT_EQ(::symlink("folder", (d + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (d + "/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (d + "/loop").c_str()), 0);
  const std::string paths[] = {
      d + "/folder",         d + "/folder/inner",
      d + "/folder/file",    d + "/folder/file/below",
      d + "/absent",         d + "/absent/below",
      d + "/link",           d + "/link/inner",
      d + "/link/file",      d + "/dangling",
      d + "/dangling/below", d + "/loop",
      d + "/loop/below",     d + "/folder/../folder/inner",
      d + "//folder/inner",  d + "/folder/inner/",
      d + "/folder/./file",  "/",
      "relative/path",
  };
  const FileSystem& real = *posixFileSystem();
  for (const bool parentsFirst : {false, true}) {
    const RememberingFileSystem remembering(real);
    if (parentsFirst)
      for (const std::string& path : paths) remembering.realPath(parentPath(path));
    for (int time = 0; time < 2; ++time) {
      for (const std::string& path : paths) {
        SCOPED_TRACE(path + (parentsFirst ? ", its folder asked first" : "") +
                     (time ? ", asked again" : ""));
        const Result<std::string> expected = real.realPath(path), got = remembering.realPath(path);
        EXPECT_EQ(got.code(), expected.code());
        if (expected && got) {
          EXPECT_EQ(got.value(), expected.value());
        }
        const Result<EntryInfo> entry = real.entryInfo(path), answer = remembering.entryInfo(path);
        EXPECT_EQ(answer.code(), entry.code());
        if (entry && answer) {
          EXPECT_EQ(answer.value().kind, entry.value().kind);
          EXPECT_EQ(answer.value().mode, entry.value().mode);
        }
        EXPECT_EQ(remembering.isDirectory(path), real.isDirectory(path));
        EXPECT_EQ(remembering.ownerOf(path), real.ownerOf(path));
      }
    }
  }
}

// The lines of a folders file below one folder share its folders: each
// folder is looked at once, however many lines lie below it.
TEST(RememberingFileSystemTest, AFoldersFileLooksAtEachSharedFolderOnce) {
  tessavin::testing::TempDir home;
  const std::string file = home / "folders";
  std::string lines;
  for (int i = 0; i < 50; ++i) {
    const std::string folder = "forks/" + std::to_string(i) + "/NativeMessagingHosts";
    if (i % 2 == 0) {
      ASSERT_EQ(posixFileSystem()->createDirectories(home / folder).code(), 0);
    }
    lines += "chromium ~/" + folder + "\n";
  }
  tessavin::testing::writeFile(file, lines);
  const CountingFileSystem counting;
  const FoldersFile read = readFoldersFile(counting, file, home.path());
  ASSERT_EQ(read.folders.size(), 50u);
  EXPECT_EQ(read.folders[49],
            (DeclaredFolder{BrowserKind::chromium, home / "forks/49/NativeMessagingHosts", 50}));
  EXPECT_TRUE(read.notes.empty());
  for (const auto& [path, times] : counting.entryInfos) EXPECT_EQ(times, 1) << path;
  EXPECT_EQ(counting.entryInfos.count(home / "forks"), 1u);
  EXPECT_TRUE(counting.realPaths.empty()) << "no link on the way: the system resolves nothing";
  for (const auto& [path, times] : counting.others) EXPECT_EQ(times, 1) << path;
}

}  // namespace
}  // namespace tessavin::platform
