// A vault rewritten in place on a file system whose time stamps count whole
// seconds (ext2 with small inodes; ext4, xfs and tmpfs on older kernels
// alike): a rewrite within the second changes neither the size, nor the
// times, nor the link count, so only the bytes can show it. Needs root and
// loop devices, to mount a small ext2 image over the vault's folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "connector/platform/io.h"
#include "host/test_support.h"
#include "host/vault_stream.h"
#include "testing/child_process.h"
#include "testing/temp_home.h"

namespace tessavin::host {
namespace {

using nlohmann::json;
using namespace tessavin::host::testing;
namespace fs = std::filesystem;

const std::string kOrigin = "chrome-extension://fkbmohdlajcpgeinfkbmohdlajcpgein/";

tessavin::testing::ChildResult runTool(const std::vector<std::string>& args) {
  return tessavin::testing::runChild(args[0], args, {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}});
}

// A fresh ext2 file system with 128-byte inodes (time stamps in whole
// seconds) mounted over `folder` for the life of the object.
class CoarseMount {
 public:
  explicit CoarseMount(const std::string& folder) : folder_(folder) {
    if (!tessavin::testing::runningAsRoot()) {
      why_ = "mounting an ext2 image needs root";
      return;
    }
    const std::string image = scratch_ / "coarse.img";
    fs::create_directories(folder);
    tessavin::testing::writeFile(image, "");
    fs::resize_file(fs::path(image), 32u << 20);
    auto made = runTool({"mkfs.ext2", "-q", "-F", "-I", "128", image});
    if (made.status != 0) {
      why_ = "mkfs.ext2 failed: " + made.out + made.err;
      return;
    }
    auto mounted = runTool({"mount", "-t", "ext2", "-o", "loop,nosuid,nodev", image, folder});
    if (mounted.status != 0) {
      why_ = "mount -o loop failed (no loop devices?): " + mounted.out + mounted.err;
      return;
    }
    mounted_ = true;
  }
  ~CoarseMount() {
    if (mounted_) runTool({"umount", folder_});
  }
  CoarseMount(const CoarseMount&) = delete;
  CoarseMount& operator=(const CoarseMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  tessavin::testing::TempDir scratch_;
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

// Writes `bytes` over the start of the file at `path`, in place.
void rewriteInPlace(const std::string& path, const std::string& bytes, off_t at = 0) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st;
}

bool sameStatus(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_nlink == b.st_nlink &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

class HostRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vault_ = home_.connector().vaultCandidates()[1];
    mount_ = std::make_unique<CoarseMount>(fs::path(vault_).parent_path().string());
    if (!mount_->mounted()) GTEST_SKIP() << mount_->why();
  }
  void TearDown() override { mount_.reset(); }

  tessavin::testing::TempHome home_;
  std::string vault_;
  std::unique_ptr<CoarseMount> mount_;
};

TEST_F(HostRewriteTest, ARewriteWithinOneTickThatLeavesTheStatusAsItWasIsNotVouchedFor) {
  const std::size_t size = 3 * vaultChunkSize + 7;
  const std::string before = patternBytes(size);
  std::string after = before;
  for (char& c : after) c = static_cast<char>(~c);

  // The rewrite between the two reads must fall within the second of the
  // first write, or the status alone shows it; a second that ticks over
  // meanwhile is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::this_thread::sleep_for(std::chrono::seconds(1) - (now % std::chrono::seconds(1)) +
                                std::chrono::milliseconds(20));
    tessavin::testing::writeFile(vault_, before);
    const platform::UniqueFd fd(::open(vault_.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    const struct stat written = statOf(vault_);
    struct stat rewritten {};
    StringSink out;
    const StreamResult result = streamVault(fd.get(), size, out, [&] {
      rewriteInPlace(vault_, after);
      rewritten = statOf(vault_);
    });
    if (!sameStatus(written, rewritten)) continue;

    EXPECT_EQ(joinChunks(parseFrames(out.data())), before);
    EXPECT_EQ(result.end, StreamResult::End::changed)
        << "bytes read before a rewrite were vouched for";
    return;
  }
  FAIL() << "no attempt kept the rewrite within one second";
}

TEST_F(HostRewriteTest, WhileAWriterRewritesInPlaceNoMixedDeliveryIsVouchedFor) {
  // Versions that differ in the 64 KiB around the end of the first chunk,
  // which holds the version's number over and over; each is written over
  // the last in one write, every few milliseconds, while the host is started
  // again and again. No version comes back, as none does when a password
  // manager saves: a byte that changed and changed back between two reads
  // could not show. How often the writer strikes while the host reads is up
  // to the scheduler, so only what must hold whatever it does is checked:
  // a delivery vouched for is a state the file had at one moment, with its
  // digest. The kernel copies a write into the file front to back, so a
  // writer caught within its write leaves the next version in front of the
  // last one; a delivery holding an older version in front of a newer one
  // was read across a rewrite.
  const std::size_t size = 2 * vaultChunkSize + 1000;
  const std::size_t from = vaultChunkSize - (32u << 10);
  const std::size_t length = 64u << 10;
  const std::string base = patternBytes(size);
  auto region = [&](std::uint64_t version) {
    std::string bytes(length, '\0');
    for (std::size_t at = 0; at < length; at += sizeof version)
      std::memcpy(bytes.data() + at, &version, sizeof version);
    return bytes;
  };
  auto whole = [&](std::uint64_t version) {
    return std::string(base).replace(from, length, region(version));
  };
  // Versions v + 1 then v, or v alone, around the unchanged rest.
  auto aStateTheFileHad = [&](const std::string& sent) {
    if (sent.size() != size || sent.compare(0, from, base, 0, from) != 0 ||
        sent.compare(from + length, std::string::npos, base, from + length) != 0)
      return false;
    std::uint64_t first = 0;
    std::memcpy(&first, sent.data() + from, sizeof first);
    bool older = false;
    for (std::size_t at = 0; at < length; at += sizeof first) {
      std::uint64_t version = 0;
      std::memcpy(&version, sent.data() + from + at, sizeof version);
      if (version == first && !older) continue;
      if (first == 0 || version != first - 1) return false;
      older = true;
    }
    return true;
  };
  tessavin::testing::writeFile(vault_, whole(0));
  ASSERT_EQ(statOf(vault_).st_mtim.tv_nsec, 0) << "the time stamps are not coarse here";

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::minstd_rand random(7);
    for (std::uint64_t version = 1; !stop; ++version) {
      rewriteInPlace(vault_, region(version), static_cast<off_t>(from));
      std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 4000));
    }
  });
  int vouched = 0;
  int changed = 0;
  int mixed = 0;
  // 200 deliveries, or as many as 30 s allow (a sanitized host is slower).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int delivery = 0; delivery < 200 && std::chrono::steady_clock::now() < deadline;
       ++delivery) {
    auto result =
        tessavin::testing::runChild(TESSAVIN_HOST_EXECUTABLE, {TESSAVIN_HOST_EXECUTABLE, kOrigin},
                                    {{"HOME", home_.path()}}, frame({{"type", "getVault"}}));
    ASSERT_EQ(result.status, 0);
    const std::vector<json> replies = parseFrames(result.out);
    ASSERT_FALSE(replies.empty());
    const json& last = replies.back();
    if (last["type"] == "vaultEnd") {
      ++vouched;
      const std::string sent = joinChunks(replies);
      if (!aStateTheFileHad(sent)) ++mixed;
      EXPECT_EQ(last["sha256"], sha256Hex(sent));
    } else {
      ASSERT_EQ(last["code"], "vaultChanged");
      ++changed;
    }
  }
  stop = true;
  writer.join();
  RecordProperty("vouched", vouched);
  RecordProperty("changed", changed);
  EXPECT_EQ(mixed, 0) << "of " << vouched << " deliveries vouched for";
}

}  // namespace
}  // namespace tessavin::host
