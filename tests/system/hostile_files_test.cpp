// The real program against what it may find on disk in place of a manifest,
// a vault or a browser folder: it finishes promptly, reports what it found
// and changes nothing it should not.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "connector/connector.h"
#include "connector/manifest.h"
#include "connector/platform/files.h"
#include "programs.h"
#include "testing/child_process.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

namespace fs = std::filesystem;
using faults::helperProgram;
using testing::browser;
using testing::TempHome;

constexpr int kBound = 10;  // seconds; a blocked open would hang far longer
const std::string kQ = "\xE2\x80\x9C", kEndQ = "\xE2\x80\x9D";

testing::ChildResult run(const TempHome& home, const char* command) {
  return testing::runChild(helperProgram(), {helperProgram(), command}, home.env(), "", kBound);
}

// The line of `out` that starts with `prefix`.
std::string lineOf(const std::string& out, const std::string& prefix) {
  auto at = out.find("\n" + prefix);
  if (out.rfind(prefix, 0) == 0)
    at = 0;
  else if (at != std::string::npos)
    ++at;
  if (at == std::string::npos) return "<no " + prefix + "line in: " + out + ">";
  return out.substr(at, out.find('\n', at) - at);
}

// Binds a Unix socket at `path` (the path must be short enough for one).
void makeSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  ::close(fd);
}

// A socket with a short path elsewhere, moved into place (sun_path is short).
void socketAt(const std::string& path) {
  std::string shortPath = "/tmp/tsv-sock-" + std::to_string(::getpid());
  ::unlink(shortPath.c_str());
  makeSocket(shortPath);
  fs::create_directories(platform::parentPath(path));
  fs::rename(shortPath, path);
}

void fifoAt(const std::string& path) {
  fs::create_directories(platform::parentPath(path));
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}

void linkAt(const std::string& path, const std::string& target) {
  fs::create_directories(platform::parentPath(path));
  fs::create_symlink(target, path);
}

fs::file_type typeAt(const std::string& path) { return fs::symlink_status(path).type(); }

TEST(HostileManifestTest, NonRegularFilesAtTheManifestPath) {
  struct Row {
    const char* name;
    std::function<void(const std::string&)> make;
    bool connectReplacesIt;
  };
  const Row rows[] = {
      {"fifo", fifoAt, true},
      {"socket", socketAt, true},
      {"dangling link", [](const std::string& p) { linkAt(p, "/nonexistent/manifest.json"); },
       true},
      {"link loop", [](const std::string& p) { linkAt(p, p); }, true},
      {"directory", [](const std::string& p) { testing::writeFile(p + "/inside", "x"); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome home;
    home.install(browser("chrome"));
    Connector c = home.connector();
    const std::string manifest = c.manifestURL(c.browser("chrome"));
    row.make(manifest);
    const fs::file_type before = typeAt(manifest);

    auto status = run(home, "--status");
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(lineOf(status.out, "chrome: "), "chrome: off");

    auto disconnect = run(home, "--disconnect");
    EXPECT_EQ(disconnect.status, 0);
    EXPECT_EQ(typeAt(manifest), before) << "disconnect leaves what it cannot read";

    auto connect = run(home, "--connect");
    if (row.connectReplacesIt) {
      EXPECT_EQ(connect.status, 0) << connect.out;
      EXPECT_EQ(typeAt(manifest), fs::file_type::regular);
      EXPECT_EQ(testing::readFile(manifest), manifestData(c, c.browser("chrome")));
    } else {
      EXPECT_EQ(connect.status, 1);
      EXPECT_EQ(connect.out, faults::saveError(manifest, EISDIR));
      EXPECT_EQ(testing::listFolder(manifest), std::vector<std::string>{"inside"});
    }
    EXPECT_EQ(testing::listFolder(platform::parentPath(manifest)),
              std::vector<std::string>{"com.tessavin.pellorn.json"})
        << "no temporary left";
  }
}

TEST(HostileManifestTest, ALinkedManifestsTargetIsNeverChanged) {
  TempHome home;
  home.install(browser("chrome"));
  home.install(browser("edge"));
  Connector c = home.connector();
  const std::string ours = home / "elsewhere/ours.json", theirs = home / "elsewhere/theirs.json";
  testing::writeFile(ours, manifestData(c, c.browser("chrome")));
  testing::writeFile(theirs, R"({"path":"/opt/other/host"})");
  const std::string chrome = c.manifestURL(c.browser("chrome")),
                    edge = c.manifestURL(c.browser("edge"));
  linkAt(chrome, ours);
  linkAt(edge, theirs);

  auto status = run(home, "--status");
  EXPECT_EQ(lineOf(status.out, "chrome: "), "chrome: connected") << "read through the link";
  EXPECT_EQ(lineOf(status.out, "edge: "), "edge: otherHost(\"/opt/other/host\")");

  // Disconnecting removes our link, never the file it points to.
  EXPECT_EQ(run(home, "--disconnect").status, 0);
  EXPECT_FALSE(testing::exists(chrome));
  EXPECT_EQ(typeAt(edge), fs::file_type::symlink);
  EXPECT_EQ(testing::readFile(ours), manifestData(c, c.browser("chrome")));

  linkAt(chrome, ours);
  EXPECT_EQ(run(home, "--connect").status, 0);
  for (const std::string& m : {chrome, edge}) EXPECT_EQ(typeAt(m), fs::file_type::regular) << m;
  EXPECT_EQ(testing::readFile(ours), manifestData(c, c.browser("chrome")));
  EXPECT_EQ(testing::readFile(theirs), R"({"path":"/opt/other/host"})");
}

TEST(HostileVaultTest, WhatStandsAtTheVaultPathDecidesTheLine) {
  struct Row {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string line;  // with $V for the vault's path
  };
  const Row rows[] = {
      {"fifo", fifoAt,
       "vault: blocked (Could not read " + kQ + "$V" + kEndQ + ": it is not a regular file.)"},
      {"socket", socketAt,
       "vault: blocked (Could not open " + kQ + "$V" + kEndQ + ": No such device or address.)"},
      {"directory", [](const std::string& p) { testing::writeFile(p + "/x", ""); },
       "vault: blocked (Could not read " + kQ + "$V" + kEndQ + ": Is a directory.)"},
      {"dangling link", [](const std::string& p) { linkAt(p, "/nonexistent/vault"); },
       "vault: not found"},
      {"link loop", [](const std::string& p) { linkAt(p, p); },
       "vault: blocked (Could not open " + kQ + "$V" + kEndQ +
           ": Too many levels of symbolic links.)"},
      {"link to a fifo",
       [](const std::string& p) {
         fifoAt(p + ".fifo");
         linkAt(p, p + ".fifo");
       },
       "vault: blocked (Could not read " + kQ + "$V" + kEndQ + ": it is not a regular file.)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome home;
    const std::string vault = home.connector().vaultCandidates()[0];
    row.make(vault);
    auto status = run(home, "--status");
    EXPECT_EQ(status.status, 0);
    std::string want = row.line;
    if (auto at = want.find("$V"); at != std::string::npos) want.replace(at, 2, vault);
    EXPECT_EQ(lineOf(status.out, "vault: "), want);
  }
}

TEST(HostileDataDirectoryTest, LinksAtTheBrowsersFolder) {
  struct Row {
    const char* name;
    std::function<void(const TempHome&, const std::string&)> make;
    bool installed;
  };
  const Row rows[] = {
      {"link to a folder",
       [](const TempHome& h, const std::string& p) {
         fs::create_directories(h / "real Chrome");
         linkAt(p, h / "real Chrome");
       },
       true},
      {"dangling link",
       [](const TempHome&, const std::string& p) { linkAt(p, "/nonexistent/Chrome"); }, false},
      {"link to a fifo",
       [](const TempHome& h, const std::string& p) {
         fifoAt(h / "chrome-fifo");
         linkAt(p, h / "chrome-fifo");
       },
       false},
      {"link loop", [](const TempHome&, const std::string& p) { linkAt(p, p); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome home;
    Connector c = home.connector();
    row.make(home, home.dataDir(browser("chrome")));
    auto status = run(home, "--status");
    EXPECT_EQ(lineOf(status.out, "chrome: "),
              row.installed ? "chrome: off" : "chrome: notInstalled");
    auto connect = run(home, "--connect");
    EXPECT_EQ(connect.status, 0);
    if (row.installed) {
      EXPECT_EQ(connect.out,
                "Connected: Google Chrome\n  " + c.manifestURL(c.browser("chrome")) + "\n");
      EXPECT_EQ(
          testing::readFile(home / "real Chrome/NativeMessagingHosts/com.tessavin.pellorn.json"),
          manifestData(c, c.browser("chrome")));
    } else {
      EXPECT_EQ(connect.out, "No supported browser found.\n");
    }
  }
}

// Runs the program as an ordinary user, whom file permissions bind (root
// reads and writes through them). The home is handed over to that user.
class AsOrdinaryUser {
 public:
  explicit AsOrdinaryUser(const TempHome& home) : home_(home) {
    if (::geteuid() != 0) return;  // already an ordinary user
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
      why_ = "setpriv is needed to drop root's rights";
      return;
    }
    for (const std::string& path : {home.path(), helperProgram()}) {
      if (!reachableByOthers(platform::parentPath(path))) {
        why_ = "an ordinary user cannot reach " + path;
        return;
      }
    }
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
      EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    EXPECT_EQ(::chown(home.path().c_str(), kNobody, kNobody), 0);
    wrap_ = true;
  }
  const std::string& why() const { return why_; }

  testing::ChildResult run(const char* command) const {
    if (!wrap_)
      return testing::runChild(helperProgram(), {helperProgram(), command}, home_.env(), "",
                               kBound);
    return testing::runChild(
        "/usr/bin/setpriv",
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", helperProgram(), command},
        home_.env(), "", kBound);
  }

 private:
  static constexpr uid_t kNobody = 65534;
  // Every folder from `folder` up to the root may be passed through by anyone.
  static bool reachableByOthers(std::string folder) {
    for (;;) {
      struct stat st {};
      if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
      if (folder == "/" || folder == ".") return true;
      folder = platform::parentPath(folder);
    }
  }
  const TempHome& home_;
  bool wrap_ = false;
  std::string why_;
};

TEST(HostileFolderTest, UnreadableAndReadOnlyFolders) {
  TempHome home;
  for (const char* id : {"chrome", "edge", "brave"}) home.install(browser(id));
  Connector c = home.connector();
  const std::string chrome = c.manifestURL(c.browser("chrome")),
                    brave = c.manifestURL(c.browser("brave"));
  const std::string vault = c.vaultCandidates()[0];
  testing::writeFile(chrome, manifestData(c, c.browser("chrome")));
  testing::writeFile(brave, R"({"path":"/opt/other/host"})");
  testing::writeFile(vault, "vault");
  AsOrdinaryUser user(home);
  if (!user.why().empty()) GTEST_SKIP() << user.why();
  ASSERT_EQ(::chmod(platform::parentPath(chrome).c_str(), 0), 0);    // unreadable folder
  ASSERT_EQ(::chmod(home.dataDir(browser("edge")).c_str(), 0), 0);   // unreadable data folder
  ASSERT_EQ(::chmod(platform::parentPath(brave).c_str(), 0555), 0);  // read-only folder
  ASSERT_EQ(::chmod(platform::parentPath(vault).c_str(), 0), 0);     // unreadable vault folder

  auto status = user.run("--status");
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(lineOf(status.out, "vault: "),
            "vault: blocked (Could not open " + kQ + vault + kEndQ + ": Permission denied.)");
  EXPECT_EQ(lineOf(status.out, "chrome: "), "chrome: off");
  EXPECT_EQ(lineOf(status.out, "edge: "), "edge: off");
  EXPECT_EQ(lineOf(status.out, "brave: "), "brave: otherHost(\"/opt/other/host\")");

  // What cannot be read may be the helper's manifest, and stays: said so,
  // never "Disconnected.".
  auto disconnect = user.run("--disconnect");
  EXPECT_EQ(disconnect.status, 1);
  EXPECT_EQ(disconnect.out, "Error: Could not open " + kQ + chrome + kEndQ +
                                ": Permission denied.\nError: Could not open " + kQ +
                                c.manifestURL(c.browser("edge")) + kEndQ +
                                ": Permission denied.\n");

  auto connect = user.run("--connect");
  EXPECT_EQ(connect.status, 1);
  EXPECT_EQ(connect.out, faults::saveError(chrome, EACCES));

  for (const std::string& folder : {platform::parentPath(chrome), home.dataDir(browser("edge"))})
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_EQ(testing::readFile(chrome), manifestData(c, c.browser("chrome")));
  EXPECT_EQ(testing::listFolder(platform::parentPath(chrome)),
            std::vector<std::string>{"com.tessavin.pellorn.json"});
  EXPECT_TRUE(testing::listFolder(home.dataDir(browser("edge"))).empty());

  // The read-only folder: the failure stops at the first browser, so try
  // Brave alone.
  fs::remove_all(home.dataDir(browser("chrome")));
  fs::remove_all(home.dataDir(browser("edge")));
  connect = user.run("--connect");
  EXPECT_EQ(connect.status, 1);
  EXPECT_EQ(connect.out, faults::saveError(brave, EACCES));
  EXPECT_EQ(testing::readFile(brave), R"({"path":"/opt/other/host"})");
  EXPECT_EQ(testing::listFolder(platform::parentPath(brave)),
            std::vector<std::string>{"com.tessavin.pellorn.json"});
}

}  // namespace
}  // namespace tessavin
