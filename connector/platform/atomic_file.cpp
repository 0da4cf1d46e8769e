#include "connector/platform/atomic_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "connector/platform/files.h"

namespace tessavin::platform {

namespace {

// A name no other writer will pick or guess: 8 random bytes, hex-encoded.
std::string randomSuffix() {
  unsigned char bytes[8] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    // No random source (a sandbox that forbids the call, an old kernel): a
    // name from the process, the clock and a counter still differs from
    // every other writer's, and O_EXCL below guards against the rest.
    static std::uint64_t counter = 0;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mix = static_cast<std::uint64_t>(now.tv_sec) * 1000000007u ^
                        static_cast<std::uint64_t>(now.tv_nsec) ^
                        (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++counter * 0x9e3779b97f4a7c15ULL);
    for (std::size_t i = got; i < sizeof bytes; ++i) {
      mix ^= mix >> 29;
      mix *= 0xbf58476d1ce4e5b9ULL;
      bytes[i] = static_cast<unsigned char>(mix >> 56);
    }
  }
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// A write past the process's file-size limit (ulimit -f) raises SIGXFSZ,
// whose default action ends the process there and then: the temporary stays
// behind and nobody is told why. While one of these exists the signal is
// held back, so the write fails with EFBIG and is reported like any other
// failure; the signal that write raised is then taken back.
class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld() {
    sigemptyset(&only_);
    sigaddset(&only_, SIGXFSZ);
    ::pthread_sigmask(SIG_BLOCK, &only_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    // A signal already waiting, or one the caller holds back itself, is the
    // caller's to deal with.
    ours_ = sigismember(&pending, SIGXFSZ) != 1 && sigismember(&previous_, SIGXFSZ) != 1;
  }
  ~FileSizeSignalHeld() {
    sigset_t pending;
    if (ours_ && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
      timespec now{};
      ::sigtimedwait(&only_, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

 private:
  sigset_t only_{}, previous_{};
  bool ours_ = false;
};

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view data) {
  const FileSizeSignalHeld fileSizeSignal;
  const std::string folder = parentPath(path);
  std::string temporary;
  int fd = -1;
  // O_EXCL: never open a file (or follow a link) someone else put there.
  for (int attempt = 0; fd < 0; ++attempt) {
    std::string name(".");
    name.append(fileName(path)).append(".").append(randomSuffix()).append(".tmp");
    temporary = joinPath(folder, name);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0 && (errno != EEXIST || attempt >= 16)) {
      int code = errno;
      throw FileError(path, code, describeFailure("save", path, code));
    }
  }

  auto failWith = [&](int code) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    throw FileError(path, code, describeFailure("save", path, code));
  };

  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failWith(errno);
    if (n == 0) failWith(ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) failWith(errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0 && errno != EINTR) failWith(errno);
  // The folder is not synced after the rename: a reader sees the old or the
  // new manifest either way, and syncing five folders costs five journal
  // commits, a quarter of the time --connect takes.
  if (::rename(temporary.c_str(), path.c_str()) != 0) failWith(errno);
}

}  // namespace tessavin::platform
