#include "connector/platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "connector/helper_error.h"
#include "connector/platform/files.h"
#include "testing/temp_home.h"

namespace tessavin::platform {
namespace {

namespace fs = std::filesystem;
using tessavin::testing::listFolder;
using tessavin::testing::readFile;
using tessavin::testing::TempDir;
using tessavin::testing::writeFile;

const FileSystem& real() { return *posixFileSystem(); }

// The sentence the user reads for a failure.
std::string sentenceOf(const tessavin::platform::Failure& failure) {
  return tessavin::HelperError::fileFailure(failure).what();
}

void writeFileAtomically(const std::string& path, std::string_view data) {
  auto saved = real().replaceFile(path, data);
  if (!saved) throw tessavin::HelperError::fileFailure(saved.failure());
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the umask for the life of the object.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

TEST(AtomicFileTest, CreatesAndReplacesWithUmaskMode) {
  TempDir dir;
  const std::string path = dir / "m.json";
  {
    Umask mask(022);
    writeFileAtomically(path, "one");
    writeFileAtomically(path, "two, longer");
  }
  EXPECT_EQ(readFile(path), "two, longer");
  EXPECT_EQ(modeOf(path), 0644u);
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"m.json"});
}

TEST(AtomicFileTest, NeverGroupOrWorldWritableAndAStricterUmaskHolds) {
  struct Row {
    mode_t umask;
    mode_t file;
    mode_t folder;
  };
  const Row rows[] = {{000, 0644, 0755},
                      {002, 0644, 0755},
                      {022, 0644, 0755},
                      {027, 0640, 0750},
                      {077, 0600, 0700}};
  for (const Row& row : rows) {
    SCOPED_TRACE("umask " + std::to_string(row.umask));
    TempDir dir;
    {
      Umask mask(row.umask);
      ASSERT_TRUE(real().createDirectories(dir / "a/b").ok());
      ASSERT_TRUE(real().replaceFile(dir / "a/b/m.json", "new").ok());
    }
    EXPECT_EQ(modeOf(dir / "a"), row.folder);
    EXPECT_EQ(modeOf(dir / "a/b"), row.folder);
    EXPECT_EQ(modeOf(dir / "a/b/m.json"), row.file);
  }
}

TEST(AtomicFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
  struct Row {
    const char* name;
    std::string target;
    const char* reason;
  };
  TempDir dir;
  writeFile(dir / "dir-in-the-way/x", "");
  const Row rows[] = {
      {"folder missing", dir / "absent/m.json", "No such file or directory"},
      {"a folder at the path", dir / "dir-in-the-way", "Is a directory"},
  };
  for (const Row& row : rows) {
    try {
      writeFileAtomically(row.target, "new");
      ADD_FAILURE() << row.name << ": no error";
    } catch (const tessavin::HelperError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Could not save \xE2\x80\x9C" + row.target + "\xE2\x80\x9D: " + row.reason + ".")
          << row.name;
    }
  }
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"dir-in-the-way"});
  EXPECT_EQ(listFolder(dir / "dir-in-the-way"), std::vector<std::string>{"x"});
}

TEST(AtomicFileTest, ReadOnlyFolderKeepsTheOldContent) {
  if (tessavin::testing::runningAsRoot()) GTEST_SKIP() << "root can write into a read-only folder";
  TempDir dir;
  const std::string path = dir / "m.json";
  writeFileAtomically(path, "old");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  EXPECT_THROW(writeFileAtomically(path, "new"), tessavin::HelperError);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(readFile(path), "old");
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"m.json"});
}

void age(const std::string& path, int seconds) {
  const timeval then[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::lutimes(path.c_str(), then), 0) << path;
}

TEST(AtomicFileTest, ClearsOnlyItsOwnStaleTemporaries) {
  TempDir dir;
  writeFile(dir / ".m.json.Ab12Cd.tmp", "left by a killed writer");
  age(dir / ".m.json.Ab12Cd.tmp", 3600);
  writeFile(dir / ".m.json.Ef34Gh.tmp", "another writer, now");
  writeFile(dir / ".other.json.Ab12Cd.tmp", "not for this file");
  age(dir / ".other.json.Ab12Cd.tmp", 3600);
  fs::create_symlink(dir / "target", dir / ".m.json.link.tmp");
  writeFile(dir / "target", "kept");
  ASSERT_TRUE(real().replaceFile(dir / "m.json", "new").ok());
  EXPECT_EQ(listFolder(dir.path()),
            (std::vector<std::string>{".m.json.Ef34Gh.tmp", ".m.json.link.tmp",
                                      ".other.json.Ab12Cd.tmp", "m.json", "target"}));
}

// The file a read saw is the only one a later change may touch.
TEST(FileIdentityTest, ChangesActOnlyOnTheFileThatWasRead) {
  struct Row {
    const char* name;
    void (*swap)(const TempDir&);  // what another program does after our read
    bool touched;                  // our change still goes through
  };
  const Row rows[] = {
      {"nothing changed", [](const TempDir&) {}, true},
      {"rewritten in place", [](const TempDir& d) { writeFile(d / "f/m.json", "rewritten"); },
       true},
      {"renamed away, another file put there",
       [](const TempDir& d) {
         fs::rename(d / "f/m.json", d / "f/moved.json");
         writeFile(d / "f/m.json", "theirs");
       },
       false},
      {"replaced by a link to the same file",
       [](const TempDir& d) {
         fs::rename(d / "f/m.json", d / "f/moved.json");
         fs::create_symlink(d / "f/moved.json", d / "f/m.json");
       },
       false},
      {"folder swapped for a link to a look-alike",
       [](const TempDir& d) {
         fs::rename(d / "f", d / "f-moved");
         writeFile(d / "elsewhere/m.json", "theirs");
         fs::create_symlink(d / "elsewhere", d / "f");
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (bool removing : {false, true}) {
      SCOPED_TRACE(removing ? "remove" : "replace");
      TempDir dir;
      writeFile(dir / "f/m.json", "ours");
      auto read = real().readRegularFile(dir / "f/m.json", 1024);
      ASSERT_TRUE(read.ok());
      const std::string before = readFile(dir / "f/m.json");
      row.swap(dir);
      const std::string swapped = readFile(dir / "f/m.json");
      auto done =
          removing ? real().removeFile(dir / "f/m.json", read.value().identity)
                   : real().replaceFile(dir / "f/m.json", "new", nullptr, &read.value().identity);
      EXPECT_EQ(done.ok(), row.touched) << (done.ok() ? "" : sentenceOf(done.failure()));
      if (row.touched) {
        EXPECT_EQ(readFile(dir / "f/m.json"), removing ? "<missing>" : "new");
      } else {
        EXPECT_EQ(done.code(), kChangedMeanwhile);
        EXPECT_EQ(sentenceOf(done.failure()),
                  std::string("Could not ") + (removing ? "remove" : "save") + " \xE2\x80\x9C" +
                      dir / "f/m.json" +
                      "\xE2\x80\x9D: another program moved or replaced it meanwhile.");
        EXPECT_EQ(readFile(dir / "f/m.json"), swapped) << "theirs stays";
        for (const char* folder : {"f", "f-moved", "elsewhere"}) {
          if (!tessavin::testing::exists(dir / folder)) continue;
          for (const std::string& name : listFolder(dir / folder))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << folder << "/" << name;
        }
      }
    }
  }
}

TEST(FileIdentityTest, AFolderSwappedAfterItWasMadeIsNotWrittenInto) {
  TempDir dir;
  auto made = real().createDirectories(dir / "f");
  ASSERT_TRUE(made.ok());
  fs::rename(dir / "f", dir / "f-moved");
  fs::create_directory(dir / "elsewhere");
  fs::create_symlink(dir / "elsewhere", dir / "f");
  auto saved = real().replaceFile(dir / "f/m.json", "new", &made.value());
  EXPECT_EQ(saved.code(), kChangedMeanwhile);
  EXPECT_EQ(listFolder(dir / "elsewhere"), std::vector<std::string>{});
  EXPECT_EQ(listFolder(dir / "f-moved"), std::vector<std::string>{});
}

TEST(ReadRegularFileTest, AnswersWhyNot) {
  struct Row {
    const char* name;
    std::string path;
    std::size_t limit;
    int code;
    std::string sentence;
  };
  TempDir dir;
  writeFile(dir / "f", "0123456789");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  const std::string q = "\xE2\x80\x9C", endQ = "\xE2\x80\x9D";
  const Row rows[] = {
      {"absent", dir / "absent", 64, ENOENT,
       "Could not open " + q + dir / "absent" + endQ + ": No such file or directory."},
      {"over the limit", dir / "f", 9, EFBIG,
       "Could not read " + q + dir / "f" + endQ + ": File too large."},
      {"a folder", dir.path(), 64, EISDIR,
       "Could not read " + q + dir.path() + endQ + ": Is a directory."},
      {"a FIFO", dir / "fifo", 64, EINVAL,
       "Could not read " + q + dir / "fifo" + endQ + ": it is not a regular file."},
  };
  for (const Row& row : rows) {
    auto read = real().readRegularFile(row.path, row.limit);
    ASSERT_FALSE(read.ok()) << row.name;
    EXPECT_EQ(read.code(), row.code) << row.name;
    EXPECT_EQ(sentenceOf(read.failure()), row.sentence) << row.name;
  }
  auto read = real().readRegularFile(dir / "f", 10);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().bytes, "0123456789") << "exactly the limit";
}

TEST(CreateDirectoriesTest, MakesParentsAndAcceptsExistingOnes) {
  TempDir dir;
  EXPECT_TRUE(real().createDirectories(dir / "a/b c/d").ok());
  EXPECT_TRUE(real().isDirectory(dir / "a/b c/d"));
  EXPECT_TRUE(real().createDirectories(dir / "a/b c/d").ok());
  writeFile(dir / "file", "");
  auto made = real().createDirectories(dir / "file/sub");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.code(), ENOTDIR);
  EXPECT_EQ(sentenceOf(made.failure()), "Could not create the folder \xE2\x80\x9C" + dir / "file" +
                                            "\xE2\x80\x9D: Not a directory.");
}

TEST(ProbeReadTest, ClassifiesFailures) {
  TempDir dir;
  EXPECT_EQ(real().probeRead(dir / "absent", 8).code(), ENOENT);
  writeFile(dir / "f", "0123456789");
  EXPECT_EQ(real().probeRead(dir / "f", 8).code(), 0);
  EXPECT_EQ(real().probeRead(dir.path(), 8).code(), EISDIR);
  EXPECT_EQ(real().probeRead("/dev/zero", 8).code(), EINVAL);
}

}  // namespace
}  // namespace tessavin::platform
