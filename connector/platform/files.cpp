#include "connector/platform/files.h"

#include <algorithm>
#include <vector>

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

namespace {

// The components of an absolute path, "." and empty ones left out and ".."
// taken back, as the system does for the parts it has not yet reached.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t next = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, next - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    at = next + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) path.append("/").append(part);
  return path.empty() ? "/" : path;
}

// Names joined by single slashes, none of them "." or "..": "" too.
bool isPlainRelative(std::string_view rest) {
  if (rest.empty()) return true;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = std::min(rest.find('/', at), rest.size());
    const std::string_view part = rest.substr(at, next - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (next == rest.size()) return true;
    at = next + 1;
  }
}

}  // namespace

std::string resolvedPath(const FileSystem& files, const std::string& path) {
  if (path.empty() || path.front() != '/') return path;
  // The system resolves the longest part that exists, links and ".." and
  // all; what follows does not exist, so it holds no link, and its "." and
  // ".." are the text's own.
  std::string existing = path;
  std::string rest;
  for (;;) {
    if (auto real = files.realPath(existing)) {
      // A real path is already in plain form; so is a rest of plain names.
      if (isPlainRelative(rest)) {
        std::string whole = std::move(real.value());
        if (!rest.empty()) {
          if (whole != "/") whole += '/';
          whole += rest;
        }
        return whole;
      }
      return joined(components(real.value() + "/" + rest));
    }
    if (existing == "/") break;
    const std::size_t slash = existing.rfind('/');
    std::string part = existing.substr(slash + 1);
    if (!rest.empty()) part.append("/").append(rest);
    rest = std::move(part);
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
  return joined(components(path));
}

bool isWithin(std::string_view path, std::string_view folder) {
  return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/');
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit) {
  auto read = posixFileSystem()->readRegularFile(path, limit);
  if (!read) return std::nullopt;
  return std::move(read.value().bytes);
}

}  // namespace tessavin::platform
