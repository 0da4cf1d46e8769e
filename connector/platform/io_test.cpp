#include "connector/platform/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "testing/pipes.h"

namespace tessavin::platform {
namespace {

// A pipe whose two ends close themselves.
struct Pipe {
  UniqueFd read, write;
  Pipe() {
    int ends[2];
    EXPECT_EQ(tessavin::testing::makePipe(ends), 0);
    read = UniqueFd(ends[0]);
    write = UniqueFd(ends[1]);
  }
};

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFdTest, ClosesOnceWhateverHappensToIt) {
  Pipe p;
  const int fd = p.read.get();
  UniqueFd moved = std::move(p.read);
  EXPECT_FALSE(p.read.valid()) << "the moved-from owner owns nothing";
  EXPECT_EQ(moved.get(), fd);
  EXPECT_TRUE(isOpen(fd));
  UniqueFd other;
  other = std::move(moved);
  EXPECT_TRUE(isOpen(fd));
  EXPECT_EQ(other.reset(), 0);
  EXPECT_FALSE(isOpen(fd));
  EXPECT_EQ(other.reset(), 0) << "a second reset closes nothing";
  { UniqueFd scoped(::dup(p.write.get())); }
  EXPECT_TRUE(isOpen(p.write.get())) << "only its own descriptor";
}

TEST(ReadWriteAllTest, WholeDataUpToTheLimit) {
  struct Row {
    const char* name;
    std::size_t size;
    std::size_t limit;
    int code;
  };
  const Row rows[] = {
      {"empty", 0, 0, 0},
      {"exactly the limit", 40000, 40000, 0},
      {"one byte over", 40001, 40000, EFBIG},
  };
  for (const Row& row : rows) {
    Pipe p;
    const std::string data(row.size, 'x');
    // Room for the whole write before anyone reads.
    ASSERT_EQ(tessavin::testing::makeRoomInPipe(p.write.get(), 1 << 16), 0);
    EXPECT_EQ(writeAll(p.write.get(), data), 0) << row.name;
    p.write.reset();
    std::string got;
    EXPECT_EQ(readAll(p.read.get(), &got, row.limit), row.code) << row.name;
    if (row.code == 0) {
      EXPECT_EQ(got, data) << row.name;
    }
  }
}

TEST(ReadWriteAllTest, FailuresAreTheirErrno) {
  Pipe p;
  std::string got;
  EXPECT_EQ(readAll(p.write.get(), &got, 10), EBADF) << "the write end cannot be read";
  EXPECT_EQ(writeAll(p.read.get(), "x"), EBADF) << "the read end cannot be written";
  char byte;
  EXPECT_EQ(readSome(-1, &byte, 1), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace tessavin::platform
