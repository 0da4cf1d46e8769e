#include "connector/platform/files.h"

#include <unistd.h>

namespace tessavin::platform {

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

bool isDirectory(const std::string& path) { return posixFileSystem()->isDirectory(path); }

std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit) {
  auto read = posixFileSystem()->readRegularFile(path, limit);
  if (!read) return std::nullopt;
  return std::move(read.value().bytes);
}

void createDirectories(const std::string& path) {
  auto made = posixFileSystem()->createDirectories(path);
  if (!made) throw FileError(path, made.failure());
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace tessavin::platform
