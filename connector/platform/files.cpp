#include "connector/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "connector/platform/text.h"

namespace tessavin::platform {

Descriptor::~Descriptor() {
  if (fd >= 0) ::close(fd);
}

int openForReading(const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

std::string parentPath(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string fileName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isExecutable(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit) {
  Descriptor file(openForReading(path));
  if (file.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) return std::nullopt;
  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (content.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;  // grew while read
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

void createDirectories(const std::string& path) {
  if (path.empty() || isDirectory(path)) return;
  std::string parent = parentPath(path);
  if (parent != path && parent != "." && parent != "/") createDirectories(parent);
  if (::mkdir(path.c_str(), 0777) == 0) return;
  int code = errno;
  // Another process may have made it between our test and our mkdir.
  if (code == EEXIST && isDirectory(path)) return;
  if (code == EEXIST) code = ENOTDIR;
  throw FileError(path, code, describeFailure("create the folder", path, code));
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

int openRegularFile(const std::string& path, std::string* description) {
  int fd = openForReading(path);
  int code = fd < 0 ? errno : 0;
  const char* action = "open";
  bool notRegular = false;
  if (fd >= 0) {
    struct stat st {};
    action = "read";
    if (::fstat(fd, &st) != 0)
      code = errno;
    else if (S_ISDIR(st.st_mode))
      code = EISDIR;
    else if ((notRegular = !S_ISREG(st.st_mode)))
      code = EINVAL;  // a FIFO or device could wait, or hand over someone else's data
    if (code != 0) ::close(fd);
  }
  if (code == 0) return fd;
  if (description != nullptr)
    *description = notRegular ? "Could not read \xE2\x80\x9C" + text::toValidUtf8(path) +
                                    "\xE2\x80\x9D: it is not a regular file."
                              : describeFailure(action, path, code);
  errno = code;
  return -1;
}

int probeRead(const std::string& path, std::size_t limit, std::string* description) {
  Descriptor file(openRegularFile(path, description));
  if (file.fd < 0) return errno;
  char buffer[64];
  if (limit > sizeof buffer) limit = sizeof buffer;
  ssize_t n;
  do {
    n = ::read(file.fd, buffer, limit);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int code = errno;
    if (description != nullptr) *description = describeFailure("read", path, code);
    return code;
  }
  return 0;
}

std::string describeFailure(const std::string& action, const std::string& path, int code) {
  return "Could not " + action + " \xE2\x80\x9C" + text::toValidUtf8(path) + "\xE2\x80\x9D: " +
         std::strerror(code) + ".";
}

}  // namespace tessavin::platform
