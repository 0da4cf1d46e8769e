// The real programs in copies of the bundle that someone else may have
// prepared: a corrupt or hostile Info.plist, a bundle or a lone program in a
// folder other users can write to, a program whose file was replaced after
// it started, a host placed outside any bundle. Nothing crashes or grows,
// and no code, host or extension ID comes from a place we cannot trust.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>

#include "connector/connector.h"
#include "connector/platform/files.h"
#include "programs.h"
#include "testing/binary_plist.h"
#include "testing/child_process.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

namespace fs = std::filesystem;
using testing::asciiObject;
using testing::binaryPlist;
using testing::browser;
using testing::keyedList;
using testing::ref;
using testing::TempDir;
using testing::TempHome;

constexpr int kBound = 20;  // seconds
const std::string kHostProgram = TESSAVIN_HOST_PROGRAM;
const std::string kProgramName = "Tessavin Browser Helper";
const std::string kKey = "TSExtraChromiumExtensionIDs";
const std::string kExtraId = "abcdefghijklmnopabcdefghijklmnop";
const std::string kBuiltInCaller = "chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/";
const std::string kExtraCaller = "chrome-extension://" + kExtraId + "/";
const std::string kRefusal =
    "does not lie in an application bundle that only you or the system can change";
const bool kSanitized = std::string(TESSAVIN_SANITIZER_RUNTIME) != "";

std::string builtBundle() {
  const std::string& program = faults::helperProgram();
  return program.substr(0, program.rfind("/Contents/MacOS/"));
}

// A copy of the built bundle at `root`.
std::string copyBundle(const std::string& root) {
  fs::create_directories(platform::parentPath(root));
  fs::copy(builtBundle(), root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  return root;
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Runs `program` with `args` under an address-space limit of `limitKiB` (none
// in a sanitized build, whose runtime reserves far more), in `folder`.
testing::ChildResult runLimited(const std::string& program, const std::vector<std::string>& args,
                                const platform::Environment& env, long limitKiB,
                                const std::string& folder = "/", const std::string& input = "") {
  std::string limit = kSanitized ? "" : "ulimit -v " + std::to_string(limitKiB) + " && ";
  std::vector<std::string> shell = {"/bin/sh", "-c", limit + "cd \"$0\" && exec \"$@\"", folder,
                                    program};
  shell.insert(shell.end(), args.begin(), args.end());
  return testing::runChild("/bin/sh", shell, env, input, kBound);
}

std::string frame(const std::string& body) {
  std::string bytes(4, '\0');
  auto size = static_cast<std::uint32_t>(body.size());
  std::memcpy(bytes.data(), &size, 4);
  return bytes + body;
}

// The "type" of the host's first reply, or what was wrong with its output.
std::string firstReplyType(const std::string& out) {
  std::uint32_t size = 0;
  if (out.size() < 4) return "<no reply>";
  std::memcpy(&size, out.data(), 4);
  if (out.size() - 4 < size) return "<cut-off reply>";
  auto reply = nlohmann::json::parse(out.substr(4, size), nullptr, false);
  return reply.is_object() && reply["type"].is_string() ? reply["type"].get<std::string>()
                                                        : "<not a reply>";
}

// The host at `host` asked for hello by `caller`: the type of its answer.
std::string helloFrom(const std::string& host, const std::string& caller, const TempHome& home) {
  auto r = runLimited(host, {caller}, home.env(), 1000000, "/", frame(R"({"type":"hello"})"));
  if (r.status != 0 && r.status != 1) return "<status " + std::to_string(r.status) + ">";
  return firstReplyType(r.out);
}

// Lists that are broken read as no extras; lists built to make a parser
// recurse, copy or rescan without bound cost no more than their size, and
// give the extra when they are valid.
TEST(HostileBundleTest, PropertyListsGiveTheirExtraOrNoneAndNothingBlowsUp) {
  const std::string xmlHead =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>" + kKey +
      "</key>";
  const std::string extraXml = "<array><string>" + kExtraId + "</string></array>";
  // The extra, then one 10,000-byte text named 199,000 times.
  std::vector<std::size_t> entries(199000, 4);
  entries.insert(entries.begin(), 3);
  const std::string sharedLeaf =
      binaryPlist(keyedList(kKey,
                            {testing::arrayObject(entries, 4), asciiObject(kExtraId),
                             asciiObject(std::string(10000, 'l'))},
                            4),
                  4);
  struct Row {
    const char* name;
    std::string plist;
    bool extraAllowed;
  };
  const Row rows[] = {
      {"the extra listed, as a control",
       testing::plistWith(kKey, "<array><string>" + kExtraId + "</string></array>"), true},
      {"binary list with the extra, as a control",
       binaryPlist(keyedList(kKey, {"\xA1" + ref(3, 1), asciiObject(kExtraId)}, 1), 1), true},
      {"XML entry that is not UTF-8",
       testing::plistWith(kKey,
                          "<array><string>" + kExtraId + "</string><string>a\xFF</string></array>"),
       false},
      {"binary entry that is not UTF-8",
       binaryPlist(
           keyedList(kKey,
                     {"\xA2" + ref(3, 1) + ref(4, 1), asciiObject(kExtraId), asciiObject("a\xFF")},
                     1),
           1),
       false},
      {"binary entry holding a NUL",
       binaryPlist(keyedList(kKey,
                             {"\xA2" + ref(3, 1) + ref(4, 1), asciiObject(kExtraId),
                              asciiObject(std::string("a\0b", 3))},
                             1),
                   1),
       false},
      {"NUL inside an XML string",
       xmlHead + "<array><string>" + kExtraId + "</string><string>a" + std::string(1, '\0') +
           "b</string></array></dict></plist>\n",
       false},
      {"250,000 nested XML arrays",
       xmlHead + repeat("<array>", 250000) + repeat("</array>", 250000) + "</dict></plist>", false},
      {"400,000-deep binary nesting", testing::binaryNesting(kKey, 400000), false},
      {"binary arrays sharing children", testing::binarySharedChildren(kKey, 60), false},
      {"binary array holding itself", binaryPlist(keyedList(kKey, {"\xA1" + ref(2, 1)}, 1), 1),
       false},
      {"180,000 arrays whose closing tags hide in comments",
       xmlHead + repeat("<array><!--></array>-->", 180000) + "</dict></plist>", false},
      {"the same arrays closed, beside the extra",
       xmlHead + extraXml + "<key>o</key>" + repeat("<array><!--></array>-->", 80000) +
           repeat("</array><!--><array>-->", 80000) + "</dict></plist>",
       true},
      {"a 10,000-byte binary text named 199,000 times beside the extra", sharedLeaf, true},
      {"a 1 MB binary text that 300,000 objects share",
       testing::binarySameText(kKey, 300000, 1u << 20), false},
      {"4 MB of entities beside the extra",
       xmlHead + "<array><string>" + kExtraId + "</string><string>" + repeat("&amp;", 800000) +
           "</string></array></dict></plist>",
       true},
      {"markup in a comment and in a CDATA section",
       testing::plistWith(kKey, "<!-- <key>X</key><true/> --><array><string>" + kExtraId +
                                    "</string><string><![CDATA[ > </b> ]]></string></array>"),
       true},
      {"5 MiB of XML",
       testing::plistWith(kKey, "<array><string>" + kExtraId + "</string></array>") +
           repeat("<!-- padding -->", 5u << 16),
       false},
  };
  // Connecting registers the copy's host: it must lie where nobody else can
  // take its place.
  testing::PrivateDir dir;
  if (!dir.isPrivate()) GTEST_SKIP() << "the build folder lies below a folder others may write";
  const std::string root = copyBundle(dir / "Tessavin Browser Helper.app");
  const std::string program = root + "/Contents/MacOS/" + kProgramName;
  const std::string host = root + "/Contents/Helpers/pellorn-native-host";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::writeFile(root + "/Contents/Info.plist", row.plist);
    TempHome home;
    home.install(browser("chrome"));
    const std::string manifest = home.connector().manifestURL(home.connector().browser("chrome"));

    auto status = runLimited(program, {"--status"}, home.env(), 1000000);
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("\nchrome: off\n"), std::string::npos) << status.out;

    auto connect = runLimited(program, {"--connect"}, home.env(), 1000000);
    EXPECT_EQ(connect.status, 0) << connect.out << connect.err;
    const std::string written = testing::readFile(manifest);
    EXPECT_EQ(written.find(kExtraCaller) != std::string::npos, row.extraAllowed) << written;
    EXPECT_NE(written.find(kBuiltInCaller), std::string::npos) << written;

    if (kHostProgram.empty()) continue;
    EXPECT_EQ(helloFrom(host, kBuiltInCaller, home), "hello");
    EXPECT_EQ(helloFrom(host, kExtraCaller, home), row.extraAllowed ? "hello" : "error");
  }
}

TEST(HostileBundleTest, DeepManifestsUnderAMemoryLimitReadAsOff) {
  if (kSanitized) GTEST_SKIP() << "a sanitized program cannot run under an address-space limit";
  TempHome home;
  Connector c = home.connector();
  const std::string deep = repeat("[", (16u << 20) - 16);
  // The five browsers --status always lists; 16 MiB each is enough.
  const auto browsers = std::span(c.browsers()).first(5);
  for (const auto& b : browsers) {
    home.install(b);
    testing::writeFile(c.manifestURL(b), deep);
  }
  auto status = runLimited(faults::helperProgram(), {"--status"}, home.env(), 600000);
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.err, "");
  for (const auto& b : browsers)
    EXPECT_NE(status.out.find("\n" + std::string(b.id) + ": off\n"), std::string::npos)
        << b.id << "\n"
        << status.out;

  auto disconnect = runLimited(faults::helperProgram(), {"--disconnect"}, home.env(), 600000);
  EXPECT_EQ(disconnect.status, 0) << disconnect.err;
  EXPECT_EQ(disconnect.out, "Disconnected.\n");
  for (const auto& b : browsers) EXPECT_TRUE(testing::exists(c.manifestURL(b))) << b.id;
}

// Manifests with thousands of extra IDs are far larger than any other, and
// what --connect writes must still read as connected and be removed again.
TEST(HostileBundleTest, ThreeThousandExtraIdsConnectAndDisconnect) {
  std::string ids;
  for (int i = 0; i < 3000; ++i) {
    std::string id = std::to_string(i);
    id = std::string(32 - id.size(), 'a') + id;
    for (char& ch : id) ch = static_cast<char>(ch >= 'a' ? ch : 'b' + (ch - '0'));
    ids += "<string>" + id + "</string>";
  }
  testing::PrivateDir dir;
  if (!dir.isPrivate()) GTEST_SKIP() << "the build folder lies below a folder others may write";
  const std::string root = copyBundle(dir / "Tessavin Browser Helper.app");
  const std::string program = root + "/Contents/MacOS/" + kProgramName;
  testing::writeFile(root + "/Contents/Info.plist",
                     testing::plistWith(kKey, "<array>" + ids + "</array>"));
  TempHome home;
  Connector c = home.connector();
  for (const auto& b : c.browsers()) home.install(b);

  auto connect = testing::runChild(program, {program, "--connect"}, home.env(), "", kBound);
  EXPECT_EQ(connect.status, 0) << connect.out;
  EXPECT_GT(testing::readFile(c.manifestURL(c.browser("chrome"))).size(), 180000u);
  auto status = testing::runChild(program, {program, "--status"}, home.env(), "", kBound);
  for (const auto& b : c.browsers())
    EXPECT_NE(status.out.find("\n" + std::string(b.id) + ": connected\n"), std::string::npos)
        << status.out;
  auto disconnect = testing::runChild(program, {program, "--disconnect"}, home.env(), "", kBound);
  EXPECT_EQ(disconnect.status, 0);
  EXPECT_EQ(disconnect.out, "Disconnected.\n");
  for (const auto& b : c.browsers()) EXPECT_FALSE(testing::exists(c.manifestURL(b))) << b.id;
}

// What a program placed by `layout` in `dir` makes of its bundle.
struct Placed {
  std::string program;  // the program to run
  std::string host;     // the host it would find if it trusted the place
  std::string refusal;  // why --connect refuses, or "" when it connects
};

using Refusal = platform::Bundle::Refusal;

std::string untrusted(Refusal why, const std::string& path) {
  return HelperError::untrustedCopy(why, path).what();
}

std::string untrusted(platform::PathTrust::Verdict verdict, const std::string& path) {
  return HelperError::untrustedCopy(platform::PathTrust{verdict, path, ""}).what();
}

TEST(TrustedBundleTest, HostAndWindowComeOnlyFromARealBundleOthersCannotChange) {
  auto plant = [](const std::string& root) {
    // What another user could leave beside a program they did not build.
    testing::writeFile(root + "/Contents/Helpers/pellorn-native-host", "#!/bin/sh\n");
    testing::makeExecutable(root + "/Contents/Helpers/pellorn-native-host");
    testing::writeFile(root + "/Contents/PlugIns/libtessavin-window.so", "not a module");
  };
  auto bundleIn = [](const std::string& folder, const std::string& refusal = "") {
    const std::string root = copyBundle(folder + "/Tessavin Browser Helper.app");
    return Placed{root + "/Contents/MacOS/" + kProgramName,
                  root + "/Contents/Helpers/pellorn-native-host", refusal};
  };
  auto shared = [](const std::string& folder) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 01777);
    return folder;
  };
  struct Row {
    const char* name;
    std::function<Placed(const TempDir&)> layout;
    bool hostTrusted;
    bool windowTrusted;
    bool needsRoot = false;  // only root can own a shared sticky folder
  };
  const Row rows[] = {
      {"a bundle in a private folder, as a control",
       [&](const TempDir& d) { return bundleIn(d / "private"); }, true, true},
      {"a bundle in a private folder inside a shared sticky one",
       [&](const TempDir& d) {
         return bundleIn(shared(d / "shared") + "/mine",
                         HelperError::sharedFolder(d / "shared").what());
       },
       true, true, true},
      {"the program alone in a shared sticky folder",
       [&](const TempDir& d) {
         fs::copy_file(faults::helperProgram(), shared(d / "shared") + "/helper");
         plant(d / "shared");
         return Placed{d / "shared/helper", d / "shared/Contents/Helpers/pellorn-native-host",
                       untrusted(Refusal::notABundle, d / "shared")};
       },
       false, false, true},
      {"the program alone in a private folder",
       [&](const TempDir& d) {
         fs::create_directories(d / "mine");
         fs::copy_file(faults::helperProgram(), d / "mine/helper");
         plant(d / "mine");
         return Placed{d / "mine/helper", d / "mine/Contents/Helpers/pellorn-native-host",
                       untrusted(Refusal::notABundle, d / "mine")};
       },
       false, false},
      {"a bundle in a folder everyone may write",
       [&](const TempDir& d) {
         fs::create_directories(d / "open");
         ::chmod((d / "open").c_str(), 0777);
         return bundleIn(d / "open",
                         untrusted(platform::PathTrust::Verdict::changeable, d / "open"));
       },
       false, false},
      {"a bundle whose Helpers folder everyone may write",
       [&](const TempDir& d) {
         Placed placed = bundleIn(d / "helpers");
         const std::string helpers = platform::parentPath(placed.host);
         ::chmod(helpers.c_str(), 0777);
         placed.refusal = untrusted(platform::PathTrust::Verdict::changeable, helpers);
         return placed;
       },
       false, true},
      {"a bundle whose PlugIns folder everyone may write",
       [&](const TempDir& d) {
         Placed placed = bundleIn(d / "plugins");
         ::chmod((platform::parentPath(placed.host) + "/../PlugIns").c_str(), 0777);
         return placed;
       },
       true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needsRoot && !testing::runningAsRoot()) {
      std::printf("skipped \"%s\": only root can own a shared sticky folder\n", row.name);
      continue;
    }
    testing::PrivateDir dir;
    if (!dir.isPrivate()) GTEST_SKIP() << "the build folder lies below a folder others may write";
    const Placed placed = row.layout(dir);
    TempHome home;
    home.install(browser("chrome"));
    const platform::Environment env = {{"HOME", home.path()}};
    const bool hostBuilt = testing::exists(placed.host);

    auto status = testing::runChild(placed.program, {placed.program, "--status"}, env, "", kBound);
    EXPECT_EQ(status.status, 0);
    // An untrusted copy names the host it would have had, and never finds it.
    EXPECT_EQ(
        status.out.substr(0, status.out.find('\n')),
        "host: " + placed.host + (row.hostTrusted && hostBuilt ? " (present)" : " (MISSING)"));

    auto connect =
        testing::runChild(placed.program, {placed.program, "--connect"}, env, "", kBound);
    const std::string manifests =
        platform::parentPath(home.connector().manifestURL(home.connector().browser("chrome")));
    if (!placed.refusal.empty()) {
      EXPECT_EQ(connect.status, 1);
      EXPECT_EQ(connect.out, "Error: " + placed.refusal + "\n");
      EXPECT_FALSE(testing::exists(manifests));
    } else if (hostBuilt) {
      EXPECT_EQ(connect.status, 0) << connect.out;
      EXPECT_EQ(connect.out.substr(0, connect.out.find('\n')), "Connected: Google Chrome");
    }

    auto window = testing::runChild(placed.program, {placed.program}, env, "", kBound);
    EXPECT_EQ(window.status, 1);
    EXPECT_EQ(window.err.find(kRefusal) != std::string::npos, !row.windowTrusted) << window.err;
  }
}

TEST(TrustedBundleTest, AProgramThatCannotLearnItsPathHasNoBundle) {
  TempDir dir;
  const std::string root = copyBundle(dir / "Tessavin Browser Helper.app");
  const std::string program = root + "/Contents/MacOS/" + kProgramName;
  const std::string replaced = copyBundle(dir / "Replaced.app") + "/Contents/MacOS/" + kProgramName;
  // The current folder holds what a program that took it for its bundle
  // would use.
  const std::string here = dir / "here";
  testing::writeFile(here + "/Contents/Helpers/pellorn-native-host", "#!/bin/sh\n");
  testing::makeExecutable(here + "/Contents/Helpers/pellorn-native-host");
  testing::writeFile(here + "/Contents/PlugIns/libtessavin-window.so", "not a module");

  // Started from a descriptor whose file is then replaced: the kernel names
  // the running program "<path> (deleted)".
  const int fd = ::open(replaced.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  testing::writeFile(replaced + ".new", "#!/bin/sh\n");
  fs::rename(replaced + ".new", replaced);
  const std::string started = "/proc/self/fd/" + std::to_string(fd);

  using Run = std::function<testing::ChildResult(const std::vector<std::string>&,
                                                 const platform::Environment&)>;
  struct Row {
    const char* name;
    Run run;
  };
  const Row rows[] = {
      {"file replaced after start",
       [&](const std::vector<std::string>& args, const platform::Environment& env) {
         return runLimited(started, args, env, 1000000, here);
       }},
      {"no /proc",
       [&](const std::vector<std::string>& args, const platform::Environment& env) {
         std::vector<std::string> all = {"unshare",
                                         "--mount",
                                         "--propagation",
                                         "private",
                                         "/bin/sh",
                                         "-c",
                                         "mount -t tmpfs none /proc && cd \"$0\" && exec \"$@\"",
                                         here,
                                         program};
         all.insert(all.end(), args.begin(), args.end());
         return testing::runChild("/usr/bin/unshare", all, env, "", kBound);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (std::string(row.name) == "no /proc" &&
        (!testing::runningAsRoot() || !testing::exists("/usr/bin/unshare") || kSanitized)) {
      std::printf(
          "skipped \"%s\": needs root and unshare to hide /proc, and a program without "
          "the sanitizer's runtime, which reads /proc itself\n",
          row.name);
      continue;
    }
    TempHome home;
    home.install(browser("chrome"));
    const platform::Environment env = {{"HOME", home.path()}};
    auto status = row.run({"--status"}, env);
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out.substr(0, status.out.find('\n')), "host:  (MISSING)");
    auto connect = row.run({"--connect"}, env);
    EXPECT_EQ(connect.status, 1);
    EXPECT_EQ(connect.out, "Error: " + untrusted(Refusal::unknownPath, "") + "\n");
    auto window = row.run({}, env);
    EXPECT_EQ(window.status, 1);
    EXPECT_NE(window.err.find(kRefusal), std::string::npos) << window.err;
  }
  ::close(fd);
}

// The first unused number from 61000 on, both as an account and as a group.
uid_t unusedId(uid_t after) {
  uid_t id = after + 1;
  while (::getpwuid(id) != nullptr || ::getgrgid(static_cast<gid_t>(id)) != nullptr) ++id;
  return id;
}

// Why a program cannot be run here as another account, or "".
std::string whyNoSecondAccount() {
  if (!testing::runningAsRoot()) return "only root may run a program as another account";
  for (const char* tool : {"/usr/bin/unshare", "/usr/bin/setpriv", "/usr/bin/mount"})
    if (!testing::exists(tool)) return std::string("needs ") + tool;
  if (testing::exists("/var/run/nscd/socket"))
    return "nscd answers account lookups, past the account files the test puts in place";
  if (!testing::exists("/mnt")) return "needs the folder /mnt to mount the test's folder on";
  return "";
}

// A user with a group of their own and umask 002, whose copy of the bundle
// and home are therefore writable by that group. Their accounts exist only
// for the programs the test starts: in a mount namespace of their own,
// copies of the account files with them added stand in for /etc/passwd and
// /etc/group, and the test's folder stands in for /mnt, so that the way to
// the bundle passes through no shared folder.
TEST(TrustedBundleTest, AGroupOfTheUsersOwnMayWriteTheirBundle) {
  if (const std::string why = whyNoSecondAccount(); !why.empty()) GTEST_SKIP() << why;
  const uid_t user = unusedId(61000), peer = unusedId(user);
  const gid_t userGroup = user, peerGroup = peer;
  const std::string id = std::to_string(user), peerId = std::to_string(peer);
  const std::string userLine = "tessavin-upg:x:" + id + ":" + id + "::/mnt/home:/bin/sh\n";
  const std::string peerLine = "tessavin-peer:x:" + peerId + ":" + peerId + "::/:/bin/sh\n";
  struct Row {
    const char* name;
    std::string accounts;  // added to /etc/passwd
    std::string groups;    // added to /etc/group
    bool groupOfThePeer;   // the copy belongs to the peer's group instead
    bool trusted;
    // Besides, an access list on the program (setfacl -m), and why the copy
    // is refused.
    std::string access = "";
    platform::PathTrust::Verdict refusal = platform::PathTrust::Verdict::changeable;
  };
  const std::string userGroupLine = "tessavin-upg:x:" + id + ":";
  const std::string peerGroupLine = "tessavin-peer:x:" + peerId + ":\n";
  const Row rows[] = {
      {"the user's private group", userLine + peerLine, userGroupLine + "\n" + peerGroupLine, false,
       true},
      {"the same, listing the user as its member", userLine + peerLine,
       userGroupLine + "tessavin-upg\n" + peerGroupLine, false, true},
      {"another member listed in it", userLine + peerLine,
       userGroupLine + "tessavin-peer\n" + peerGroupLine, false, false},
      {"another account's primary group too",
       userLine + "tessavin-peer:x:" + peerId + ":" + id + "::/:/bin/sh\n",
       userGroupLine + "\n" + peerGroupLine, false, false},
      {"a group that is not the user's own", userLine + peerLine,
       userGroupLine + "\n" + peerGroupLine, true, false},
      // The first entry for a number is all a lookup by number sees.
      {"a second entry of the group listing another member", userLine + peerLine,
       userGroupLine + "\n" + peerGroupLine + "tessavin-upg2:x:" + id + ":tessavin-peer\n", false,
       false},
      {"an access list that lets the peer write the program", userLine + peerLine,
       userGroupLine + "\n" + peerGroupLine, false, false, "u:" + peerId + ":rwx",
       platform::PathTrust::Verdict::changeableByList},
  };
  const std::string app = "/mnt/apps/Tessavin Browser Helper.app";
  const std::string program = app + "/Contents/MacOS/" + kProgramName;
  const std::string host = app + "/Contents/Helpers/pellorn-native-host";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    testing::writeFile(dir / "etc/passwd", testing::readFile("/etc/passwd") + row.accounts);
    testing::writeFile(dir / "etc/group", testing::readFile("/etc/group") + row.groups);
    const std::string root = copyBundle(dir / "mnt/apps/Tessavin Browser Helper.app");
    testing::writeFile(
        root + "/Contents/Info.plist",
        testing::plistWith(kKey, "<array><string>" + kExtraId + "</string></array>"));
    const Connector inside({{"HOME", "/mnt/home"}}, platform::Bundle("/b"));
    const Connector outside({{"HOME", dir / "mnt/home"}}, platform::Bundle("/b"));
    fs::create_directories(outside.browser("chromium").dataDirs.front());
    // Everything the user has, as a copy made with umask 002 leaves it.
    const gid_t group = row.groupOfThePeer ? peerGroup : userGroup;
    for (const std::string& top : {dir / "mnt/apps", dir / "mnt/home"}) {
      ASSERT_EQ(::lchown(top.c_str(), user, group), 0);
      ASSERT_EQ(::chmod(top.c_str(), 0775), 0);
      for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string path = entry.path();
        ASSERT_EQ(::lchown(path.c_str(), user, group), 0) << path;
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        if (!S_ISLNK(st.st_mode)) {
          ASSERT_EQ(::chmod(path.c_str(), (st.st_mode & 07777) | 020), 0) << path;
        }
      }
    }
    if (!row.access.empty()) {
      const auto set = testing::runChild(
          "/usr/bin/setfacl", {"setfacl", "-m", row.access, dir.path() + program}, {}, "", kBound);
      if (set.status != 0) {
        std::printf("skipped \"%s\": no access lists here (setfacl: %s)\n", row.name,
                    set.err.c_str());
        continue;
      }
    }
    auto run = [&](const std::string& word) {
      const std::vector<std::string> args = {
          "unshare",
          "--mount",
          "--propagation",
          "private",
          "/bin/sh",
          "-c",
          "mount --bind \"$0/etc/passwd\" /etc/passwd && mount --bind \"$0/etc/group\" /etc/group "
          "&& mount --bind \"$0/mnt\" /mnt && exec setpriv --reuid=\"$1\" --regid=\"$1\" "
          "--clear-groups \"$2\" \"$3\"",
          dir.path(),
          id,
          program,
          word};
      return testing::runChild("/usr/bin/unshare", args,
                               {{"HOME", "/mnt/home"}, {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}},
                               "", kBound);
    };

    auto status = run("--status");
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out.substr(0, status.out.find('\n')),
              "host: " + host + (row.trusted ? " (present)" : " (MISSING)"))
        << status.err;

    auto connect = run("--connect");
    const std::string manifest = outside.manifestURL(outside.browser("chromium"));
    if (row.trusted) {
      EXPECT_EQ(connect.status, 0) << connect.err;
      EXPECT_EQ(connect.out,
                "Connected: Chromium\n  " + inside.manifestURL(inside.browser("chromium")) + "\n");
      const auto written = nlohmann::json::parse(testing::readFile(manifest), nullptr, false);
      EXPECT_TRUE(written.is_object()) << testing::readFile(manifest);
      if (written.is_object()) {
        EXPECT_EQ(written.value("path", ""), host);
        EXPECT_NE(written.dump().find(kExtraCaller), std::string::npos)
            << "the group-writable Info.plist is read: " << written.dump();
      }
    } else {
      // The first entry on the way that the group may write: the program.
      EXPECT_EQ(connect.status, 1);
      EXPECT_EQ(connect.out, "Error: " + untrusted(row.refusal, program) + "\n");
      EXPECT_FALSE(testing::exists(manifest));
    }
  }
}

TEST(TrustedBundleTest, TheHostReadsInfoPlistOnlyInsideARealBundle) {
  if (kHostProgram.empty()) GTEST_SKIP() << "the host is not part of this build";
  const std::string plist =
      testing::plistWith(kKey, "<array><string>" + kExtraId + "</string></array>");
  struct Row {
    const char* name;
    std::function<std::string(const TempDir&)> place;  // gives the host's path
    bool extraAllowed;
  };
  auto hostAt = [&](const std::string& root, const std::string& host) {
    testing::makeBundle(root, plist);
    fs::create_directories(platform::parentPath(host));
    fs::copy_file(kHostProgram, host);
    testing::makeExecutable(host);
    return host;
  };
  const Row rows[] = {
      {"in Contents/Helpers of a private bundle, as a control",
       [&](const TempDir& d) {
         return hostAt(d / "b.app", d / "b.app/Contents/Helpers/pellorn-native-host");
       },
       true},
      {"three folders below a stranger's Contents",
       [&](const TempDir& d) { return hostAt(d / "x", d / "x/a/b/pellorn-native-host"); }, false},
      {"in a bundle in a folder everyone may write",
       [&](const TempDir& d) {
         fs::create_directories(d / "open");
         ::chmod((d / "open").c_str(), 0777);
         return hostAt(d / "open/b.app", d / "open/b.app/Contents/Helpers/pellorn-native-host");
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    TempHome home;
    const std::string host = row.place(dir);
    EXPECT_EQ(helloFrom(host, kExtraCaller, home), row.extraAllowed ? "hello" : "error");
    EXPECT_EQ(helloFrom(host, kBuiltInCaller, home), "hello");
  }
}

}  // namespace
}  // namespace tessavin
