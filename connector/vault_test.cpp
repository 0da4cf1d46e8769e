#include "connector/vault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "connector/connector.h"
#include "testing/faulty_file_system.h"
#include "testing/layouts.h"
#include "testing/temp_home.h"

namespace tessavin {
namespace {

using Vault = Connector::VaultState;
using testing::TempHome;

class VaultTest : public testing::LayoutTest {};

TEST(VaultCandidatesTest, InOrderPerLayout) {
  struct Row {
    platform::Layout layout;
    std::array<std::string, 2> want;
  };
  const Row rows[] = {
      {platform::Layout::macos,
       {"/h/Library/Containers/com.tessavin.pellorn/Data/Library/Application Support/"
        "com.tessavin.pellorn/pellorn/vault.pvault",
        "/h/Library/Application Support/com.tessavin.pellorn/pellorn/vault.pvault"}},
      {platform::Layout::linux,
       {"/h/.var/app/com.tessavin.pellorn/data/com.tessavin.pellorn/pellorn/vault.pvault",
        "/h/.local/share/com.tessavin.pellorn/pellorn/vault.pvault"}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Connector({{"HOME", "/h"}}, platform::Bundle("/b"), row.layout).vaultCandidates(),
              row.want)
        << platform::layoutName(row.layout);
}

TEST_P(VaultTest, FoundMissingAndEmpty) {
  TempHome home(GetParam());
  Connector c = home.connector();
  auto [container, plain] = c.vaultCandidates();
  EXPECT_EQ(checkVault(c), Vault::missing()) << "nothing there";
  testing::writeFile(plain, "");
  EXPECT_EQ(checkVault(c), Vault::found(plain)) << "empty file, second place";
  testing::writeFile(container, std::string(1 << 20, 'v'));
  EXPECT_EQ(checkVault(c), Vault::found(container)) << "the container comes first";
}

TEST_P(VaultTest, ARefusedFirstCandidateBlocksTheSecond) {
  TempHome home(GetParam());
  Connector c = home.connector();
  auto [container, plain] = c.vaultCandidates();
  testing::writeFile(plain, "vault");
  // A directory in the vault's place cannot be read by anyone, root included.
  testing::writeFile(container + "/inside", "");
  Vault v = checkVault(c);
  EXPECT_EQ(v.vaultCase(), Vault::Case::blocked);
  EXPECT_EQ(v.text(), "Could not read \xE2\x80\x9C" + container + "\xE2\x80\x9D: Is a directory.");
}

TEST_P(VaultTest, ARefusalIsBlockedAndHidesLaterCandidates) {
  using Call = testing::FaultyFileSystem::Call;
  struct Row {
    const char* name;
    int first;
    int second;
    std::string want;
  };
  TempHome home(GetParam());
  auto [container, plain] = home.connector().vaultCandidates();
  const std::string q = "\xE2\x80\x9C", endQ = "\xE2\x80\x9D";
  const Row rows[] = {
      {"second refused", ENOENT, EACCES,
       "blocked:Could not open " + q + plain + endQ + ": Permission denied."},
      {"first refused, second readable", EACCES, 0,
       "blocked:Could not open " + q + container + endQ + ": Permission denied."},
      {"first fails with an I/O error, second readable", EIO, 0,
       "blocked:Could not open " + q + container + endQ + ": Input/output error."},
      {"first absent, second readable", ENOENT, 0, "found:" + plain},
  };
  testing::writeFile(plain, "vault");
  for (const Row& row : rows) {
    auto files = std::make_shared<testing::FaultyFileSystem>();
    files->fail(Call::probe, container, row.first);
    if (row.second != 0) files->fail(Call::probe, plain, row.second);
    Vault v = checkVault(home.connector(files));
    std::string got = v.vaultCase() == Vault::Case::found     ? "found:" + v.text()
                      : v.vaultCase() == Vault::Case::blocked ? "blocked:" + v.text()
                                                              : "missing";
    EXPECT_EQ(got, row.want) << row.name;
  }
}

TEST_P(VaultTest, FifoAndDanglingLinkDoNotBlockTheProgram) {
  TempHome home(GetParam());
  Connector c = home.connector();
  auto [container, plain] = c.vaultCandidates();
  testing::writeFile(container + ".keep", "");
  // A dangling link is a vault that is not there.
  ASSERT_EQ(::symlink("/nonexistent/vault", container.c_str()), 0);
  testing::writeFile(plain + ".keep", "");
  ASSERT_EQ(::mkfifo(plain.c_str(), 0644), 0);
  Vault v = checkVault(c);
  EXPECT_EQ(v.vaultCase(), Vault::Case::blocked);
  EXPECT_NE(v.text().find("not a regular file"), std::string::npos) << v.text();
}

TESSAVIN_FOR_EACH_LAYOUT(VaultTest);

}  // namespace
}  // namespace tessavin
