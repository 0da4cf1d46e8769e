#include "host/vault_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "connector/platform/io.h"
#include "host/test_support.h"
#include "testing/temp_home.h"

namespace tessavin::host {
namespace {

using namespace tessavin::host::testing;

// Nine chunks and a bit: the second read compares two parts, of eight chunks
// and of the rest.
constexpr std::size_t kSize = 9 * vaultChunkSize + 1000;

std::string hexOf(const std::array<unsigned char, 32>& sum) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : sum) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0xf]);
  }
  return text;
}

class VaultStreamTest : public ::testing::Test {
 protected:
  // Streams the file at path_ holding `bytes`; `betweenReads` runs between
  // the two reads.
  StreamResult stream(const std::string& bytes, ByteSink& out,
                      const std::function<void()>& betweenReads = {}) {
    tessavin::testing::writeFile(path_, bytes);
    const platform::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd.valid());
    return streamVault(fd.get(), bytes.size(), out, betweenReads);
  }

  void rewriteAt(std::size_t at, const std::string& bytes) const {
    const platform::UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(bytes.size()));
  }

  tessavin::testing::TempDir dir_;
  std::string path_ = dir_ / "vault";
};

TEST_F(VaultStreamTest, WhatChangesBetweenTheTwoReadsIsNotVouchedFor) {
  const std::string vault = patternBytes(kSize);
  struct Row {
    const char* name;
    std::function<void()> meddle;
    StreamResult::End end;
  };
  const Row rows[] = {
      {"nothing", [] {}, StreamResult::End::sent},
      {"the same bytes written again", [&] { rewriteAt(0, vault); }, StreamResult::End::sent},
      {"first byte rewritten", [&] { rewriteAt(0, "!"); }, StreamResult::End::changed},
      {"byte in the last chunk rewritten", [&] { rewriteAt(kSize - 1, "!"); },
       StreamResult::End::changed},
      {"cut short",
       [&] { ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(kSize - 10)), 0); },
       StreamResult::End::changed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StringSink out;
    const StreamResult result = stream(vault, out, row.meddle);
    EXPECT_EQ(result.end, row.end);
    // Every chunk went out whatever the second read found: it comes after them.
    EXPECT_EQ(joinChunks(parseFrames(out.data())), vault);
    if (row.end == StreamResult::End::sent) {
      EXPECT_EQ(hexOf(result.sha256), sha256Hex(vault));
    }
  }
}

TEST_F(VaultStreamTest, AFileThatEndsEarlyOrGoesOnIsNotVouchedForAndNeverReadTwice) {
  struct Row {
    const char* name;
    std::size_t declared;  // the size the stream expects
    std::size_t written;   // what the file holds
  };
  const Row rows[] = {
      {"shorter", kSize, kSize - 1},
      {"longer", kSize, kSize + 1},
      {"longer by a whole chunk", 2 * vaultChunkSize, 3 * vaultChunkSize},
      {"empty, but expected to hold bytes", 10, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tessavin::testing::writeFile(path_, patternBytes(row.written));
    const platform::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    StringSink out;
    bool readAgain = false;
    EXPECT_EQ(streamVault(fd.get(), row.declared, out, [&] { readAgain = true; }).end,
              StreamResult::End::changed);
    EXPECT_FALSE(readAgain);
  }
}

TEST_F(VaultStreamTest, EveryLengthOfTheLastGroupIsEncodedAsOpenSslDoes) {
  // joinChunks() takes only base64 that OpenSSL writes the same; lengths
  // around the encoder's steps of three and six bytes, and a whole chunk.
  for (std::size_t size : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 13u, 14u, 15u, 16u, 17u,
                           static_cast<unsigned>(vaultChunkSize)}) {
    SCOPED_TRACE(size);
    const std::string vault = patternBytes(size);
    StringSink out;
    ASSERT_EQ(stream(vault, out).end, StreamResult::End::sent);
    EXPECT_EQ(joinChunks(parseFrames(out.data())), vault);
  }
}

TEST_F(VaultStreamTest, AFailedWriteStopsTheStreamWithNothingMoreWritten) {
  for (std::size_t failAfter : {0u, 1u, 3u}) {
    SCOPED_TRACE(failAfter);
    StringSink out(failAfter);
    EXPECT_EQ(stream(patternBytes(kSize), out).end, StreamResult::End::writeFailed);
    EXPECT_EQ(out.writes(), failAfter);
  }
}

}  // namespace
}  // namespace tessavin::host
