// The real program with its system calls made to fail: whatever breaks while
// a manifest is replaced, the old manifest stays byte for byte and no
// temporary file is left, and --connect says what went wrong in one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "connector/connect.h"
#include "connector/connector.h"
#include "connector/manifest.h"
#include "connector/platform/files.h"
#include "programs.h"
#include "testing/child_process.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using faults::Fault;
using faults::helperProgram;
using faults::saveError;
using testing::browser;
using testing::runChild;
using testing::TempHome;

// Stands for a manifest that belongs to another program: its path is not the helper's. It has no
// newline at the end, so the byte comparisons would also notice a copy that had been parsed and
// written out again.
const std::string kOld =
    "{\n  \"path\": \"/opt/other/host\",\n  \"note\": \"old bytes, kept as they are\"\n}";
// Compared with a folder's whole listing, so a leftover temporary under any name fails the check,
// not just one ending in .tmp.
const std::vector<std::string> kJustTheManifest{"com.tessavin.pellorn.json"};

// The folder is derived from the manifest's own path, so the checks look where this connector
// really writes.
std::string folderOf(const Connector& c, const char* id) {
  return platform::parentPath(c.manifestURL(c.browser(id)));
}

// Matches a substring anywhere in a line. An empty list gives false, so a log without entries
// counts as a fault that did not fire.
bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Chrome and Firefox installed, each with an old manifest of another program.
struct TwoBrowsers {
  // Must stay declared before the connector, which is initialised from it; members are built in
  // declaration order.
  TempHome home;
  Connector c = home.connector();
  TwoBrowsers() {
    for (const char* id : {"chrome", "firefox"})
      testing::writeFile(c.manifestURL(c.browser(id)), kOld);
  }
  std::string log() const { return home / "fault.log"; }
  // The fault travels in the child's environment, so it affects the started program and not this
  // test process, whose own file reads afterwards stay reliable.
  testing::ChildResult run(const char* command, const Fault& fault) const {
    return runChild(helperProgram(), {helperProgram(), command},
                    faults::withFault(home.env(), fault, log()), "", 20);
  }
};

// Each row breaks one step of replacing Chrome's manifest. Chrome is handled first and the run
// stops there, so the error must name Chrome while Firefox still has its old bytes.
TEST(WriteFaultTest, EveryFailurePointKeepsTheOldManifestAndLeavesNoTemporary) {
  struct Row {
    const char* name;
    Fault fault;
  };
  // The rows follow the order of a replacement: create the temporary, write, sync, close, rename.
  // The errno in a row is also the one the printed message must explain.
  const Row rows[] = {
      {"temporary cannot be created", {"open", ".tmp", EACCES}},
      {"no inode left for the temporary", {"open", ".tmp", ENOSPC}},
      {"read-only file system", {"open", ".tmp", EROFS}},
      {"out of descriptors", {"open", ".tmp", EMFILE}},
      {"write fails", {"write", ".tmp", EIO}},
      {"disk full at the first write", {"write", ".tmp", ENOSPC}},
      {"disk fills part way through", {"write", ".tmp", ENOSPC, 1, 2, 10}},
      {"quota exceeded", {"write", ".tmp", EDQUOT}},
      {"sync fails", {"fsync", ".tmp", EIO}},
      {"close reports a delayed write error", {"close", ".tmp", EIO}},
      {"rename fails", {"rename", ".tmp", EIO}},
      {"rename refused", {"rename", ".tmp", EACCES}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, so neither files nor log lines of an earlier row can satisfy the
    // checks of this one.
    TwoBrowsers t;
    auto r = t.run("--connect", row.fault);
    // Without this check, a fault that matched no call would show up only as a puzzling mismatch
    // further down. The log tells a step that was never reached from an error that was handled
    // wrongly.
    EXPECT_TRUE(anyLineHas(faults::logLines(t.log()), "fault " + row.fault.call))
        << "the fault did not fire";
    EXPECT_EQ(r.status, 1);
    // Compares the complete output, so a second error line or a success message for another
    // browser would fail too.
    EXPECT_EQ(r.out, saveError(t.c.manifestURL(t.c.browser("chrome")), row.fault.error));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testing::readFile(t.c.manifestURL(t.c.browser("chrome"))), kOld);
    EXPECT_EQ(testing::listFolder(folderOf(t.c, "chrome")), kJustTheManifest);
    EXPECT_EQ(testing::readFile(t.c.manifestURL(t.c.browser("firefox"))), kOld)
        << "later browsers are not touched";
  }
}

// The 2 lets Chrome's rename through and fails the next one, which is Firefox's. What was already
// written is not rolled back: Chrome keeps the new manifest although the exit status is 1.
TEST(WriteFaultTest, FailureAtTheSecondBrowserKeepsTheFirstOneWritten) {
  TwoBrowsers t;
  auto r = t.run("--connect", {"rename", ".tmp", ENOSPC, 2});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, saveError(t.c.manifestURL(t.c.browser("firefox")), ENOSPC));
  EXPECT_EQ(testing::readFile(t.c.manifestURL(t.c.browser("chrome"))),
            manifestData(t.c, t.c.browser("chrome")));
  EXPECT_EQ(testing::readFile(t.c.manifestURL(t.c.browser("firefox"))), kOld);
  EXPECT_EQ(testing::listFolder(folderOf(t.c, "firefox")), kJustTheManifest);
}

// The counterpart of the failure table: these errors must be absorbed. The run exits with 0 and
// both browsers end up with the new manifest.
TEST(WriteFaultTest, FailuresAfterTheReplaceOrOfUnnamedTemporariesDoNotFailTheWrite) {
  struct Row {
    const char* name;
    Fault fault;
  };
  const Row rows[] = {
      // The new manifest is in place and every reader sees it.
      {"folder sync after the rename", {"fsync", "NativeMessagingHosts", EIO, 1, 0}},
      // A named temporary (mkostemps) takes the unnamed one's place.
      {"file system without unnamed temporaries",
       {"open", "(unnamed temporary)", EOPNOTSUPP, 1, 0}},
      {"kernel without unnamed temporaries", {"open", "(unnamed temporary)", EISDIR, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TwoBrowsers t;
    auto r = t.run("--connect", row.fault);
    EXPECT_TRUE(anyLineHas(faults::logLines(t.log()), "fault " + row.fault.call))
        << "the fault did not fire";
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* id : {"chrome", "firefox"}) {
      EXPECT_EQ(testing::readFile(t.c.manifestURL(t.c.browser(id))),
                manifestData(t.c, t.c.browser(id)))
          << id;
      // Matters most for the fallback rows, where the temporary has a real name that has to be
      // gone after the rename.
      EXPECT_EQ(testing::listFolder(folderOf(t.c, id)), kJustTheManifest) << id;
    }
  }
}

// Going over the size limit raises SIGXFSZ, which by default ends the process; the write returns
// EFBIG only if that signal does not kill it. The shell sets the limit and then replaces itself
// through exec, with $0 being the helper's path, so the status seen here is the helper's own.
TEST(WriteFaultTest, AFileSizeLimitIsOneErrorNotASilentEnd) {
  TwoBrowsers t;
  // A limit of 0 bytes (ulimit -f 0) makes the first byte written too many.
  auto r =
      runChild("/bin/sh", {"sh", "-c", "ulimit -f 0 && exec \"$0\" --connect", helperProgram()},
               t.home.env(), "", 20);
  EXPECT_EQ(r.status, 1) << "128 + " << r.status - 128 << " means a signal ended it";
  EXPECT_EQ(r.out, saveError(t.c.manifestURL(t.c.browser("chrome")), EFBIG));
  EXPECT_EQ(testing::readFile(t.c.manifestURL(t.c.browser("chrome"))), kOld);
  EXPECT_EQ(testing::listFolder(folderOf(t.c, "chrome")), kJustTheManifest);
}

// A signal that arrives in the middle of a replacement must take effect only after the rename, and
// before the next browser is started. So Chrome has the new manifest, Firefox the old one, and the
// program still dies from the signal.
TEST(WriteFaultTest, ATerminatingSignalDuringTheWriteLeavesNoTemporary) {
  struct Row {
    const char* name;
    Fault fault;
    // True where the signal can be held back until Chrome's manifest is replaced; false for
    // SIGKILL, which no process can block or catch, so the old bytes must remain.
    bool finished;
  };
  // The error is 0 in these rows because the signal alone is the disturbance.
  const Row rows[] = {
      {"SIGTERM while writing", {"write", ".tmp", 0, 1, 1, -1, SIGTERM}, true},
      {"SIGINT while syncing", {"fsync", ".tmp", 0, 1, 1, -1, SIGINT}, true},
      {"SIGHUP just before the rename", {"rename", ".tmp", 0, 1, 1, -1, SIGHUP}, true},
      // Nothing holds SIGKILL back; the unnamed temporary goes with the process.
      {"SIGKILL while writing", {"write", ".tmp", 0, 1, 1, -1, SIGKILL}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TwoBrowsers t;
    auto r = t.run("--connect", row.fault);
    EXPECT_TRUE(anyLineHas(faults::logLines(t.log()), "fault " + row.fault.call))
        << "the signal was not sent";
    // The status follows the shell's convention: SIGTERM is 15 and gives 143, SIGKILL is 9 and
    // gives 137. A plain 0 or 1 would mean that the signal had been swallowed.
    EXPECT_EQ(r.status, 128 + row.fault.signal) << "the signal still ends the program";
    EXPECT_EQ(testing::readFile(t.c.manifestURL(t.c.browser("chrome"))),
              row.finished ? manifestData(t.c, t.c.browser("chrome")) : kOld)
        << "held until the manifest was in place";
    EXPECT_EQ(testing::listFolder(folderOf(t.c, "chrome")), kJustTheManifest);
    EXPECT_EQ(testing::readFile(t.c.manifestURL(t.c.browser("firefox"))), kOld)
        << "nothing after the signal";
  }
}

// Chrome is installed here without a manifest, unlike in TwoBrowsers, where the folder already
// exists and would not have to be created. The escaped bytes in the expected text are the UTF-8
// curly quotes around the path.
TEST(WriteFaultTest, FolderThatCannotBeCreatedIsOneError) {
  TempHome home;
  home.install(browser("chrome"));
  Connector c = home.connector();
  const std::string folder = folderOf(c, "chrome");
  auto r = runChild(
      helperProgram(), {helperProgram(), "--connect"},
      faults::withFault(home.env(), {"mkdir", "NativeMessagingHosts", ENOSPC}, home / "fault.log"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: Could not create the folder \xE2\x80\x9C" + folder +
                       "\xE2\x80\x9D: No space left on device.\n");
  EXPECT_FALSE(testing::exists(folder));
}

// Both manifests are first written by connectAll in this process, where no fault applies. They are
// therefore the helper's own, and --disconnect has a reason to remove them.
TEST(ReadFaultTest, FailedReadsAndRemovalsAreAbsorbed) {
  TwoBrowsers t;
  const std::string chrome = t.c.manifestURL(t.c.browser("chrome"));
  const std::string vault = t.c.vaultCandidates()[0];
  testing::writeFile(vault, "vault bytes");
  connectAll(t.c);
  // Returns the text from the prefix up to the line's end, for example "chrome: off" without its
  // newline. If the prefix is missing it returns a marker, so the failed comparison says which
  // line was absent. A last line without a newline is taken to the end of the output.
  auto statusLine = [&](const Fault& f, const std::string& prefix) {
    auto r = t.run("--status", f);
    EXPECT_EQ(r.status, 0);
    auto at = r.out.find(prefix);
    return at == std::string::npos ? "<no " + prefix + " line>"
                                   : r.out.substr(at, r.out.find('\n', at) - at);
  };
  // Chrome is connected on disk at this point, yet a manifest that cannot be read or opened is
  // reported as off and the exit status stays 0.
  EXPECT_EQ(statusLine({"read", "NativeMessagingHosts", EIO}, "chrome: "), "chrome: off");
  EXPECT_EQ(statusLine({"open", "NativeMessagingHosts", EACCES}, "chrome: "), "chrome: off");
  EXPECT_EQ(
      statusLine({"open", "vault.pvault", EACCES}, "vault: "),
      "vault: blocked (Could not open \xE2\x80\x9C" + vault + "\xE2\x80\x9D: Permission denied.)");
  EXPECT_EQ(
      statusLine({"read", "vault.pvault", EIO}, "vault: "),
      "vault: blocked (Could not read \xE2\x80\x9C" + vault + "\xE2\x80\x9D: Input/output error.)");

  // A manifest that cannot be removed stays and is named; the other
  // browsers are still done.
  auto r = t.run("--disconnect", {"unlink", folderOf(t.c, "chrome"), EACCES});
  // The status is 1 although Firefox was disconnected: one failed removal is enough to fail the
  // run, but not to stop it.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Error: Could not remove \xE2\x80\x9C" + chrome + "\xE2\x80\x9D: Permission denied.\n");
  EXPECT_EQ(testing::readFile(chrome), manifestData(t.c, t.c.browser("chrome")));
  EXPECT_FALSE(testing::exists(t.c.manifestURL(t.c.browser("firefox"))));
}

TEST(VaultProbeTest, AsksTheSystemForAtMostEightBytes) {
  TempHome home;
  Connector c = home.connector();
  const std::string vault = c.vaultCandidates()[0];
  // 4 << 20 is 4,194,304 bytes, far more than the probe needs, so reading the whole file would be
  // plain to see in the trace.
  testing::writeFile(vault, std::string(4 << 20, 'v'));
  const std::string log = home / "trace.log";
  auto r = runChild(helperProgram(), {helperProgram(), "--status"},
                    faults::withTrace(home.env(), "vault.pvault", log));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("vault: " + vault + "\n"), std::string::npos) << r.out;
  auto lines = faults::logLines(log);
  std::vector<std::string> reads;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(reads),
               [](const std::string& l) { return l.rfind("read ", 0) == 0; });
  // Exactly one read is expected, asking for 8 bytes and getting 8. A second read fails the
  // comparison even if it is small.
  EXPECT_EQ(reads, std::vector<std::string>{"read asked=8 got=8 " + vault});
  EXPECT_TRUE(anyLineHas(lines, "close ")) << "the vault is closed again";
}

// A small file system of its own, mounted inside the test's home (root only).
class SmallDisk {
 public:
  // Never throws or fails the test when mounting is impossible. It records the reason instead, and
  // the caller has to check mounted() and skip.
  explicit SmallDisk(const std::string& at) : at_(at) {
    // A folder that could not be created is not reported here; the mount that follows then fails
    // and supplies the reason.
    std::error_code ignored;
    std::filesystem::create_directories(at);
    if (::geteuid() != 0) {
      why_ = "mounting a small file system needs root";
    } else if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
      why_ = std::string("tmpfs could not be mounted: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~SmallDisk() {
    // Unmounts only what this object mounted. MNT_DETACH takes the file system out of the tree at
    // once, even if something still has a file open on it.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same path a second time.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Writes a file until the system says the disk is full.
  void fill() const {
    // The filler goes in the root of the disk, outside the browsers' folders, so it does not
    // appear in their listings.
    int fd = ::open((at_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    // A block that fits only partly returns a positive count, so the loop goes round once more and
    // ends on the call that writes nothing.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Has to come before the close, which may change errno.
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }
  // A remount changes the flags of the existing mount, so source, type and data can be null. A
  // failed ASSERT leaves only this function, not the calling test.
  void makeReadOnly() const {
    ASSERT_EQ(::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
  }

 private:
  std::string at_;
  bool mounted_ = false;
  std::string why_;
};

// The order matters: mounting over the home hides what was there before, so the manifest is
// written after the mount, and before the filling while there is still room. The disk is declared
// after the home and so is unmounted before the home is destroyed.
TEST(RealDiskTest, FullDiskKeepsTheOldManifest) {
  TempHome home;
  // The whole home, so that every browser's folder of either layout is on it.
  SmallDisk disk(home.path());
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  Connector c = home.connector();
  testing::writeFile(c.manifestURL(c.browser("chrome")), kOld);
  disk.fill();
  auto r = runChild(helperProgram(), {helperProgram(), "--connect"}, home.env(), "", 20);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, saveError(c.manifestURL(c.browser("chrome")), ENOSPC));
  EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("chrome"))), kOld);
  EXPECT_EQ(testing::listFolder(folderOf(c, "chrome")), kJustTheManifest);
}

TEST(RealDiskTest, ReadOnlyDiskChangesNothingAndStatusStillWorks) {
  TempHome home;
  // The whole home, so that every browser's folder of either layout is on it.
  SmallDisk disk(home.path());
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  Connector c = home.connector();
  // Edge is installed but has no manifest, which later gives the line "edge: off". This and both
  // manifests must be in place before the disk becomes read-only.
  home.install(browser("edge"));
  testing::writeFile(c.manifestURL(c.browser("chrome")), kOld);
  testing::writeFile(c.manifestURL(c.browser("firefox")), manifestData(c, c.browser("firefox")));
  disk.makeReadOnly();

  auto connect = runChild(helperProgram(), {helperProgram(), "--connect"}, home.env(), "", 20);
  EXPECT_EQ(connect.status, 1);
  EXPECT_EQ(connect.out, saveError(c.manifestURL(c.browser("chrome")), EROFS));
  auto disconnect =
      runChild(helperProgram(), {helperProgram(), "--disconnect"}, home.env(), "", 20);
  EXPECT_EQ(disconnect.status, 1) << "the helper's manifest stayed";
  // Only Firefox is named: Chrome's manifest belongs to another program, so --disconnect does not
  // try to remove it.
  EXPECT_EQ(disconnect.out, "Error: Could not remove \xE2\x80\x9C" +
                                c.manifestURL(c.browser("firefox")) +
                                "\xE2\x80\x9D: Read-only file system.\n");
  EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("chrome"))), kOld);
  EXPECT_EQ(testing::readFile(c.manifestURL(c.browser("firefox"))),
            manifestData(c, c.browser("firefox")));
  EXPECT_EQ(testing::listFolder(folderOf(c, "chrome")), kJustTheManifest);

  auto status = runChild(helperProgram(), {helperProgram(), "--status"}, home.env(), "", 20);
  EXPECT_EQ(status.status, 0);
  // The path shown is the one inside kOld, which proves that the manifest was really read.
  // Matching two lines at once also fixes their order.
  EXPECT_NE(status.out.find("chrome: otherHost(\"/opt/other/host\")\nedge: off\n"),
            std::string::npos)
      << status.out;
  EXPECT_NE(status.out.find("firefox: connected\n"), std::string::npos) << status.out;
}

}  // namespace
}  // namespace tessavin
