#include "connector/platform/files.h"

namespace tessavin::platform {

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string path;
  path.reserve(a.size() + 1 + b.size());
  path.append(a);
  if (a.back() != '/') path += '/';
  path.append(b);
  return path;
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

std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit) {
  auto read = posixFileSystem()->readRegularFile(path, limit);
  if (!read) return std::nullopt;
  return std::move(read.value().bytes);
}

}  // namespace tessavin::platform
