// A test-only library, preloaded (LD_PRELOAD) into the real program, that
// makes chosen file-system calls fail the way a full disk, a read-only
// folder or a failing device would, and records what the program asked of
// the system. Unit tests inject faults through the connector's FileSystem;
// this library does the same for the built programs, end to end, standing
// between the program and the C library.
//
// Configured by the environment of the process it is loaded into:
//
//   TESSAVIN_FAULT_CALL   open | read | write | fsync | close | rename |
//                         mkdir | unlink | getrandom
//                         (every variant the C library offers is covered:
//                         open64, openat, __open_2, renameat, fdatasync...)
//   TESSAVIN_FAULT_MATCH  only calls whose path, or the path their file
//                         descriptor was opened with, contains this text count
//                         (a name relative to a folder descriptor counts with
//                         that folder's path; an unnamed O_TMPFILE file goes
//                         by "(unnamed temporary).tmp")
//   TESSAVIN_FAULT_NTH    the first counted call that fails (1 = the first)
//   TESSAVIN_FAULT_TIMES  how many counted calls fail from there on (default
//                         1; 0 = every later one)
//   TESSAVIN_FAULT_ERRNO  the errno the failing calls set
//   TESSAVIN_FAULT_SHORT  for write: the first failing call instead writes at
//                         most this many bytes and reports success, as a disk
//                         that fills up part way through does
//   TESSAVIN_FAULT_SIGNAL instead of failing, a firing call raises this
//                         signal and then goes through, as a signal that
//                         arrives in the middle of the work would
//   TESSAVIN_FAULT_LOG    a file that gets one line per injected fault
//                         ("fault write errno=28 /path") and per traced call
//   TESSAVIN_TRACE_MATCH  trace open, read and close on paths containing this
//                         text ("read asked=8 got=8 /path")
//
// Written for a single-threaded program; it allocates nothing.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kMaxFd = 1024;
constexpr size_t kPathSize = 512;

struct Config {
  bool loaded = false;
  char call[32] = {};
  const char* match = nullptr;
  const char* trace = nullptr;
  const char* log = nullptr;
  long nth = 1;
  long times = 1;
  int error = EIO;
  long shortWrite = -1;
  int signal = 0;
  long counted = 0;  // calls of `call` that matched so far
  long fired = 0;
};

Config config;
// The path each open descriptor was opened with (truncated), for matching.
char fdPath[kMaxFd][kPathSize];

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

long number(const char* name, long fallback) {
  const char* v = ::getenv(name);
  return v != nullptr && *v != '\0' ? ::strtol(v, nullptr, 10) : fallback;
}

const Config& settings() {
  if (!config.loaded) {
    config.loaded = true;
    if (const char* c = ::getenv("TESSAVIN_FAULT_CALL"))
      ::strncpy(config.call, c, sizeof config.call - 1);
    config.match = ::getenv("TESSAVIN_FAULT_MATCH");
    config.trace = ::getenv("TESSAVIN_TRACE_MATCH");
    config.log = ::getenv("TESSAVIN_FAULT_LOG");
    config.nth = number("TESSAVIN_FAULT_NTH", 1);
    config.times = number("TESSAVIN_FAULT_TIMES", 1);
    config.error = static_cast<int>(number("TESSAVIN_FAULT_ERRNO", EIO));
    config.shortWrite = number("TESSAVIN_FAULT_SHORT", -1);
    config.signal = static_cast<int>(number("TESSAVIN_FAULT_SIGNAL", 0));
  }
  return config;
}

bool contains(const char* text, const char* part) {
  return text != nullptr && part != nullptr && *part != '\0' && ::strstr(text, part) != nullptr;
}

const char* pathOf(int fd) { return fd >= 0 && fd < kMaxFd ? fdPath[fd] : ""; }

void remember(int fd, const char* path) {
  if (fd < 0 || fd >= kMaxFd) return;
  ::strncpy(fdPath[fd], path != nullptr ? path : "", kPathSize - 1);
  fdPath[fd][kPathSize - 1] = '\0';
}

void logLine(const char* format, ...) {
  const Config& c = settings();
  if (c.log == nullptr) return;
  static auto realOpen = real<int (*)(const char*, int, ...)>("open");
  static auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
  static auto realClose = real<int (*)(int)>("close");
  char line[kPathSize + 128];
  va_list args;
  va_start(args, format);
  int n = ::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0) return;
  if (n > static_cast<int>(sizeof line) - 2) n = static_cast<int>(sizeof line) - 2;
  line[n++] = '\n';
  int saved = errno;
  int fd = realOpen(c.log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    realWrite(fd, line, static_cast<size_t>(n));
    realClose(fd);
  }
  errno = saved;
}

enum class Decision { pass, fail, shorten };

// Whether this call of `call` on `path` (or `other`) is one that fails.
Decision decide(const char* call, const char* path, const char* other = nullptr) {
  Config& c = config;
  settings();
  if (::strcmp(c.call, call) != 0) return Decision::pass;
  if (c.match != nullptr && *c.match != '\0' && !contains(path, c.match) &&
      !contains(other, c.match))
    return Decision::pass;
  long index = ++c.counted;
  if (index < c.nth) return Decision::pass;
  if (c.times > 0 && index >= c.nth + c.times) return Decision::pass;
  ++c.fired;
  if (c.shortWrite >= 0 && c.fired == 1 && ::strcmp(call, "write") == 0) {
    logLine("fault %s short=%ld %s", call, c.shortWrite, path != nullptr ? path : "");
    return Decision::shorten;
  }
  if (c.signal != 0) {
    logLine("fault %s signal=%d %s", call, c.signal, path != nullptr ? path : "");
    ::raise(c.signal);
    return Decision::pass;
  }
  logLine("fault %s errno=%d %s", call, c.error, path != nullptr ? path : "");
  return Decision::fail;
}

bool traced(const char* path) { return contains(path, settings().trace); }

int failWith() {
  errno = config.error;
  return -1;
}

mode_t modeArgument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int afterOpen(int fd, const char* path) {
  if (fd >= 0) {
    remember(fd, path);
    if (traced(path)) logLine("open fd=%d %s", fd, path);
  }
  return fd;
}

// The path a call relative to the folder descriptor `dir` names, as far as
// we know that folder: its path as opened, then the name.
const char* fullPath(int dir, const char* path, char (&buffer)[kPathSize]) {
  if (path == nullptr || path[0] == '/' || dir == AT_FDCWD || *pathOf(dir) == '\0') return path;
  ::snprintf(buffer, sizeof buffer, "%s/%s", pathOf(dir), path);
  return buffer;
}

// What an unnamed temporary (O_TMPFILE) goes by here: a ".tmp" file like a
// named one, so that the same faults reach it.
constexpr const char* kUnnamedTemporary = "(unnamed temporary).tmp";

template <typename Real, typename... Args>
int openVia(const char* name, Real& target, const char* path, Args... args) {
  if (target == nullptr) target = real<Real>(name);
  if (decide("open", path) == Decision::fail) return failWith();
  return afterOpen(target(args...), path);
}

template <typename Real, typename... Args>
int openAtVia(const char* name, Real& target, int dir, const char* path, int flags, Args... args) {
  if (target == nullptr) target = real<Real>(name);
  char buffer[kPathSize];
  const char* full = fullPath(dir, path, buffer);
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if (decide("open", full, unnamed ? kUnnamedTemporary : nullptr) == Decision::fail)
    return failWith();
  return afterOpen(target(dir, path, flags, args...), unnamed ? kUnnamedTemporary : full);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeArgument(flags, args);
  va_end(args);
  static int (*target)(const char*, int, ...) = nullptr;
  return openVia("open", target, path, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeArgument(flags, args);
  va_end(args);
  static int (*target)(const char*, int, ...) = nullptr;
  return openVia("open64", target, path, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeArgument(flags, args);
  va_end(args);
  static int (*target)(int, const char*, int, ...) = nullptr;
  return openAtVia("openat", target, dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = modeArgument(flags, args);
  va_end(args);
  static int (*target)(int, const char*, int, ...) = nullptr;
  return openAtVia("openat64", target, dir, path, flags, mode);
}

// What open() becomes when the program is built with _FORTIFY_SOURCE.
int __open_2(const char* path, int flags) {
  static int (*target)(const char*, int) = nullptr;
  return openVia("__open_2", target, path, path, flags);
}

int __open64_2(const char* path, int flags) {
  static int (*target)(const char*, int) = nullptr;
  return openVia("__open64_2", target, path, path, flags);
}

int __openat_2(int dir, const char* path, int flags) {
  static int (*target)(int, const char*, int) = nullptr;
  return openAtVia("__openat_2", target, dir, path, flags);
}

int creat(const char* path, mode_t mode) {
  static int (*target)(const char*, mode_t) = nullptr;
  return openVia("creat", target, path, path, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static auto target = real<ssize_t (*)(int, void*, size_t)>("read");
  if (decide("read", pathOf(fd)) == Decision::fail) return failWith();
  ssize_t n = target(fd, buffer, size);
  if (traced(pathOf(fd))) logLine("read asked=%zu got=%zd %s", size, n, pathOf(fd));
  return n;
}

ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) { return read(fd, buffer, size); }

ssize_t write(int fd, const void* buffer, size_t size) {
  static auto target = real<ssize_t (*)(int, const void*, size_t)>("write");
  switch (decide("write", pathOf(fd))) {
    case Decision::fail:
      return failWith();
    case Decision::shorten:
      if (size > static_cast<size_t>(config.shortWrite))
        size = static_cast<size_t>(config.shortWrite);
      break;
    case Decision::pass:
      break;
  }
  return target(fd, buffer, size);
}

int fsync(int fd) {
  static auto target = real<int (*)(int)>("fsync");
  if (decide("fsync", pathOf(fd)) == Decision::fail) return failWith();
  return target(fd);
}

int fdatasync(int fd) {
  static auto target = real<int (*)(int)>("fdatasync");
  if (decide("fsync", pathOf(fd)) == Decision::fail) return failWith();
  return target(fd);
}

int close(int fd) {
  static auto target = real<int (*)(int)>("close");
  // The descriptor is closed even when close() reports an error, as on Linux.
  Decision d = decide("close", pathOf(fd));
  if (traced(pathOf(fd))) logLine("close fd=%d %s", fd, pathOf(fd));
  remember(fd, "");
  int rc = target(fd);
  if (d == Decision::fail) return failWith();
  return rc;
}

int rename(const char* from, const char* to) {
  static auto target = real<int (*)(const char*, const char*)>("rename");
  if (decide("rename", from, to) == Decision::fail) return failWith();
  return target(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto target = real<int (*)(int, const char*, int, const char*)>("renameat");
  char a[kPathSize], b[kPathSize];
  if (decide("rename", fullPath(fromDir, from, a), fullPath(toDir, to, b)) == Decision::fail)
    return failWith();
  return target(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  static auto target = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  char a[kPathSize], b[kPathSize];
  if (decide("rename", fullPath(fromDir, from, a), fullPath(toDir, to, b)) == Decision::fail)
    return failWith();
  return target(fromDir, from, toDir, to, flags);
}

int mkdir(const char* path, mode_t mode) {
  static auto target = real<int (*)(const char*, mode_t)>("mkdir");
  if (decide("mkdir", path) == Decision::fail) return failWith();
  return target(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode) {
  static auto target = real<int (*)(int, const char*, mode_t)>("mkdirat");
  char buffer[kPathSize];
  if (decide("mkdir", fullPath(dir, path, buffer)) == Decision::fail) return failWith();
  return target(dir, path, mode);
}

int unlink(const char* path) {
  static auto target = real<int (*)(const char*)>("unlink");
  if (decide("unlink", path) == Decision::fail) return failWith();
  return target(path);
}

int unlinkat(int dir, const char* path, int flags) {
  static auto target = real<int (*)(int, const char*, int)>("unlinkat");
  char buffer[kPathSize];
  if (decide("unlink", fullPath(dir, path, buffer)) == Decision::fail) return failWith();
  return target(dir, path, flags);
}

ssize_t getrandom(void* buffer, size_t size, unsigned int flags) {
  static auto target = real<ssize_t (*)(void*, size_t, unsigned int)>("getrandom");
  if (decide("getrandom", nullptr) == Decision::fail) return failWith();
  return target(buffer, size, flags);
}

}  // extern "C"
